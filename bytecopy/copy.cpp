#include "bytecopy/copy.h"

#include <algorithm>
#include <utility>

#include "bytecopy/block.h"

namespace bytecopy {

// What a regular source held when it was opened bounds the block. A length of 0 bounds
// nothing: files such as those of /proc show it, whatever they hold.
PreparedCopy::Wanted PreparedCopy::wanted() const {
  if (source_.kind.regular && source_.length > 0) {
    const std::uint64_t held = source_.length - std::min(from_, source_.length);
    const bool bounded = !count_ || *count_ > held;
    return {.count = bounded ? held : count_, .bounded = bounded};
  }
  return {.count = count_};
}

std::optional<std::uint64_t> PreparedCopy::block_bound() const {
  return source_.kind.positionable ? wanted().count : std::nullopt;
}

Copied PreparedCopy::run(std::span<char> buffer) && {
  const auto [wanted, bounded] = this->wanted();
  // Closed before the run says how it ended.
  OpenDestination destination = std::move(destination_);
  const Endpoint from = source_.at(from_);
  const Endpoint to =
      destination.at(writing_.way == Writing::Way::replacing_all ? 0 : writing_.offset);
  DropBehind behind = give_back_after_ ? DropBehind(from.handle, from.offset, to.handle, to.offset,
                                                    *give_back_after_)
                                       : DropBehind();
  Copied copied = writing_.way == Writing::Way::replacing_all
                      ? copy_block_replacing(from, to, wanted, buffer, behind)
                      : copy_block(from, to, wanted, buffer, behind);
  if (bounded && copied == CopyEnd::count_reached) {
    copied = CopyEnd::source_ended;
  }
  // A block of no bytes leaves a new destination empty, and under its name.
  if (!copied.failed() && !destination.close()) {
    return Fault::write_failed;
  }
  return copied;
}

}  // namespace bytecopy
