#include "corvain/extraction.h"

#include <array>
#include <span>
#include <utility>
#include <variant>

#include "bytecopy/buffer.h"
#include "bytecopy/copy.h"
#include "dialogue/console_input.h"
#include "dialogue/fault_line.h"
#include "dialogue/platform.h"

namespace corvain {
namespace {

using dialogue::AnswerKind;

// The answers, in the order of the questions.
enum Answer : std::size_t { source, destination, offset, count };

// Each kind must match the accessor extract uses: name() on a number answer throws
// std::bad_variant_access.
constexpr std::array questions{
    dialogue::Question{"Archivo de donde extraer bytes: ", AnswerKind::name},
    dialogue::Question{"Archivo donde se van a extraer los bytes: ", AnswerKind::name},
    dialogue::Question{"Offset inicial de los bytes a extraer (en decimal): ", AnswerKind::number},
    dialogue::Question{"Bytes a extraer: ", AnswerKind::number},
};

}  // namespace

const dialogue::Form form{"Corvain 1.0 - by Quorel's ;)", questions};

int extract(const dialogue::Answers& answers, dialogue::Console& console) {
  auto prepared = bytecopy::prepare({.source = answers.name(source),
                                     .from = answers.number(offset),
                                     .count = answers.number(count),
                                     .destination = answers.name(destination),
                                     .writing = bytecopy::Writing::replacing_all()});
  if (const auto* fault = std::get_if<bytecopy::Fault>(&prepared)) {
    return console.fail(dialogue::fault_line(*fault));
  }

  console.show_now("\nExtrayendo bytes...");
  auto& files = std::get<bytecopy::PreparedCopy>(prepared);
  // A run short of memory copies through less: it never fails for want of it.
  bytecopy::Buffer buffer(files.block_bound(), files.memory_room());
  // A terminal is read a byte at a time, as the dialogue reads it, so that the byte read last
  // is the buffer's first ("\n" while none is): what has been typed of that byte's line past
  // the block is dropped, as the rest of the answers' line is, unless the input has ended.
  const bytecopy::platform::Handle source = files.source_handle();
  const bool typed = dialogue::platform::is_terminal(source);
  const std::span<char> bytes = typed ? buffer.bytes().first(1) : buffer.bytes();
  bytes[0] = '\n';
  const auto copied = std::move(files).run(bytes);
  if (typed && (copied.failed() || copied.end() == bytecopy::CopyEnd::count_reached)) {
    dialogue::drop_typed_line(source, bytes[0]);
  }
  if (copied.failed()) {
    return console.fail(dialogue::fault_line(copied.fault()));
  }
  if (copied.end() == bytecopy::CopyEnd::count_reached) {
    console.show("\nFinalizada la extracción");
  }
  return 0;
}

}  // namespace corvain
