#include "corvain/extraction.h"

#include <array>
#include <variant>

#include "bytecopy/copy.h"
#include "dialogue/fault_line.h"

namespace corvain {
namespace {

using dialogue::AnswerKind;

constexpr std::array questions{
    dialogue::Question{"Archivo de donde extraer bytes: ", AnswerKind::name},
    dialogue::Question{"Archivo donde se van a extraer los bytes: ", AnswerKind::name},
    dialogue::Question{"Offset inicial de los bytes a extraer (en decimal): ", AnswerKind::number},
    dialogue::Question{"Bytes a extraer: ", AnswerKind::number},
};

}  // namespace

const dialogue::Form form{"Corvain 1.0 - by Quorel's ;)", questions};

int extract(const dialogue::Answers& answers, dialogue::Console& console) {
  // Taken before the destination is opened: a run short of memory copies through less.
  const bytecopy::Buffer buffer;
  auto opened =
      bytecopy::open_files(answers.name(0), answers.name(1), bytecopy::Writing::from_start);
  if (const auto* fault = std::get_if<bytecopy::Fault>(&opened)) {
    return console.fail(dialogue::fault_line(*fault));
  }
  auto& files = std::get<bytecopy::FilePair>(opened);

  console.show_now("\nExtrayendo bytes...");
  const auto copied =
      bytecopy::copy_and_close(files.source.at(answers.number(2)), files.destination, 0,
                               answers.number(3), buffer, bytecopy::OldBytes::cut);
  if (copied.failed()) {
    return console.fail(dialogue::fault_line(copied.fault()));
  }
  if (copied.end() == bytecopy::CopyEnd::count_reached) {
    console.show("\nFinalizada la extracción");
  }
  return 0;
}

}  // namespace corvain
