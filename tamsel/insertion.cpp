#include "tamsel/insertion.h"

#include <array>
#include <variant>

#include "bytecopy/copy.h"
#include "dialogue/fault_line.h"

namespace tamsel {
namespace {

using dialogue::AnswerKind;

constexpr std::array questions{
    dialogue::Question{"Archivo donde insertar bytes: ", AnswerKind::name},
    dialogue::Question{"Archivo del que se van a leer los bytes a insertar: ", AnswerKind::name},
    dialogue::Question{"Offset inicial donde comenzar a insertar bytes (en decimal): ",
                       AnswerKind::number},
};

}  // namespace

const dialogue::Form form{"Tamsel 1.0 - by Quorel's ;)", questions};

int insert(const dialogue::Answers& answers, dialogue::Console& console) {
  const bytecopy::Buffer buffer;
  auto opened =
      bytecopy::open_files(answers.name(1), answers.name(0), bytecopy::Writing::at_offset);
  if (const auto* fault = std::get_if<bytecopy::Fault>(&opened)) {
    return console.fail(dialogue::fault_line(*fault));
  }
  auto& files = std::get<bytecopy::FilePair>(opened);
  const std::uint64_t offset = answers.number(2);
  if (!bytecopy::can_write_at(files.destination, offset)) {
    bytecopy::discard(files.destination);
    return console.fail(dialogue::fault_line(bytecopy::Fault::cannot_position));
  }

  console.show_now("\nInsertando bytes...");
  const auto copied = bytecopy::copy_and_close(files.source.at(0), files.destination, offset,
                                               std::nullopt, buffer, bytecopy::OldBytes::kept);
  if (copied.failed()) {
    return console.fail(dialogue::fault_line(copied.fault()));
  }
  console.show("\nFinalizada la inserción");
  return 0;
}

}  // namespace tamsel
