#include "tamsel/insertion.h"

#include <array>
#include <utility>
#include <variant>

#include "bytecopy/buffer.h"
#include "bytecopy/copy.h"
#include "dialogue/fault_line.h"

namespace tamsel {
namespace {

using dialogue::AnswerKind;

// The answers, in the order of the questions.
enum Answer : std::size_t { target, source, offset };

// Kept in the order of Answer, whose values pick the answers in insert: swapping the two names
// here alone would swap source and target.
constexpr std::array questions{
    dialogue::Question{"Archivo donde insertar bytes: ", AnswerKind::name},
    dialogue::Question{"Archivo del que se van a leer los bytes a insertar: ", AnswerKind::name},
    dialogue::Question{"Offset inicial donde comenzar a insertar bytes (en decimal): ",
                       AnswerKind::number},
};

}  // namespace

const dialogue::Form form{"Tamsel 1.0 - by Quorel's ;)", questions};

int insert(const dialogue::Answers& answers, dialogue::Console& console) {
  auto prepared = bytecopy::prepare({.source = answers.name(source),
                                     .destination = answers.name(target),
                                     .writing = bytecopy::Writing::at(answers.number(offset))});
  if (const auto* fault = std::get_if<bytecopy::Fault>(&prepared)) {
    return console.fail(dialogue::fault_line(*fault));
  }

  console.show_now("\nInsertando bytes...");
  auto& files = std::get<bytecopy::PreparedCopy>(prepared);
  // A run short of memory copies through less: it never fails for want of it.
  bytecopy::Buffer buffer(files.block_bound(), files.memory_room());
  const auto copied = std::move(files).run(buffer.bytes());
  if (copied.failed()) {
    return console.fail(dialogue::fault_line(copied.fault()));
  }
  console.show("\nFinalizada la inserción");
  return 0;
}

}  // namespace tamsel
