#include "bytecopy/block.h"

#include <algorithm>
#include <limits>

#include "bytecopy/buffer.h"
#include "bytecopy/drop_behind.h"
#include "bytecopy/file_calls.h"
#include "bytecopy/sparse_copy.h"
#include "bytecopy/transfer.h"

namespace bytecopy {
namespace {

// Reads and drops the first `count` bytes of a source that is read in order.
std::optional<Copied> skip(const Endpoint& from, std::uint64_t count, std::span<char> buffer) {
  while (count > 0) {
    const auto got = read_some(from, 0, up_to(buffer, count));
    if (!got) {
      return Fault::read_failed;
    }
    if (*got == 0) {
      return CopyEnd::source_ended;
    }
    count -= *got;
  }
  return std::nullopt;
}

Progress progress_of(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count) {
  return {.in = from.offset,
          .out = to.offset,
          .remaining = count.value_or(std::numeric_limits<std::uint64_t>::max()),
          .counted = count.has_value()};
}

// The way to the block's first byte: none for a count of 0, and a source read in order
// skips up to it. How the copy ended, when it ended on the way.
std::optional<Copied> reach_block(const Endpoint& from, const Progress& progress,
                                  std::span<char> buffer) {
  if (progress.counted && progress.remaining == 0) {
    return CopyEnd::count_reached;
  }
  if (!from.kind.positionable) {
    return skip(from, progress.in, buffer);
  }
  return std::nullopt;
}

// The copy from the block's first byte on.
Copied copy_from_block(const Endpoint& from, const Endpoint& to, Progress& progress,
                       std::span<char> buffer) {
  if (from.kind.positionable) {
    platform::advise_sequential(from.fd);
  }
  if (from.kind.regular && to.kind.regular) {
    DropBehind behind = DropBehind::for_block(from, to, progress);
    return copy_sparse(from, to, progress, buffer, behind.active() ? &behind : nullptr);
  }
  return buffered_copy(from, to, progress, buffer);
}

// Empties `to` for a copy from its start: a regular file that holds bytes is cut to
// nothing, and any other file is written as it is. An empty file is left alone: on ext4,
// emptying a file makes its close wait for the new data to be allocated on disk. False when
// it can't be emptied.
bool empty(const Endpoint& to) {
  return !(to.kind.regular && to.length > 0) || platform::set_length(to.fd, 0);
}

}  // namespace

Copied copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count,
                  std::span<char> buffer) {
  Progress progress = progress_of(from, to, count);
  if (const auto end = reach_block(from, progress, buffer)) {
    return *end;
  }
  return copy_from_block(from, to, progress, buffer);
}

Copied copy_block_replacing(const Endpoint& from, const Endpoint& to,
                            std::optional<std::uint64_t> count, std::span<char> buffer) {
  Progress progress = progress_of(from, to, count);
  std::optional<Copied> ended = reach_block(from, progress, buffer);
  // A read that failed on the way to the block has read none of it.
  if (ended && ended->failed()) {
    return *ended;
  }
  std::size_t got = 0;
  if (!ended) {
    const auto first = read_some(from, progress.in, up_to(buffer, progress.remaining));
    if (!first) {
      return Fault::read_failed;
    }
    got = *first;
    if (got == 0) {
      ended = CopyEnd::source_ended;
    }
  }
  if (!empty(to)) {
    return Fault::write_failed;
  }
  if (ended) {
    return *ended;
  }
  Endpoint emptied = to;
  emptied.length = 0;
  if (!from.kind.positionable) {
    if (!write_all(emptied, 0, buffer.first(got))) {
      return Fault::write_failed;
    }
    progress.advance(got);
    if (progress.remaining == 0) {
      return CopyEnd::count_reached;
    }
  }
  return copy_from_block(from, emptied, progress, buffer);
}

}  // namespace bytecopy
