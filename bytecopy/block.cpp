#include "bytecopy/block.h"

#include <algorithm>
#include <limits>

#include "bytecopy/buffer.h"
#include "bytecopy/file_calls.h"
#include "bytecopy/sparse_copy.h"
#include "bytecopy/transfer.h"

// The bytes move in blocks through one buffer of a fixed size. Between two regular files
// only the source's data is copied (sparse_copy.h), by the kernel where that is faster
// (transfer.h). Where the source ends is always found by reading it or by asking for its
// length at that moment, so a source that changes during the copy ends it as a copy one
// byte at a time would end.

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

// A block shorter than a page and than the destination's blocks: its holes are not looked
// for, and no advice is given for its reads, as either costs more than its copy. The
// buffered loop copies it, bytes of a hole as the zeros they read as.
bool short_block(const Endpoint& to, const Progress& progress) {
  return progress.counted &&
         progress.remaining < std::min<std::uint64_t>(small_buffer_size, to.kind.block_size);
}

// The copy from the block's first byte on.
Copied copy_from_block(const Endpoint& from, const Endpoint& to, Progress& progress,
                       std::span<char> buffer, DropBehind& behind) {
  if (short_block(to, progress)) {
    return buffered_copy(from, to, progress, buffer, behind);
  }
  if (from.kind.positionable) {
    advise_sequential(from.handle);
  }
  if (from.kind.regular && to.kind.regular) {
    return copy_sparse(from, to, progress, buffer, behind);
  }
  return buffered_copy(from, to, progress, buffer, behind);
}

// Empties `to` for a copy from its start: a regular file that holds bytes is cut to
// nothing, and any other file is written as it is. An empty file is left alone: on ext4,
// emptying a file makes its close wait for the new data to be allocated on disk. False when
// it can't be emptied.
bool empty(const Endpoint& to) {
  return !(to.kind.regular && to.length > 0) || set_length(to.handle, 0);
}

}  // namespace

Copied copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count,
                  std::span<char> buffer, DropBehind& behind) {
  Progress progress = progress_of(from, to, count);
  if (const auto end = reach_block(from, progress, buffer)) {
    return *end;
  }
  return copy_from_block(from, to, progress, buffer, behind);
}

// A regular destination that holds bytes is cut to nothing once the block's first bytes have
// been read (as many as the buffer holds), or once it is known that the block is empty: a
// source that can't be read leaves it as it was. A source that can be positioned is then read
// again from the block's start; the bytes read from one that can't are written first. Any
// other destination has nothing to keep: the copy starts at once.
Copied copy_block_replacing(const Endpoint& from, const Endpoint& to,
                            std::optional<std::uint64_t> count, std::span<char> buffer,
                            DropBehind& behind) {
  if (!(to.kind.regular && to.length > 0)) {
    return copy_block(from, to, count, buffer, behind);
  }
  Progress progress = progress_of(from, to, count);
  std::optional<Copied> ended = reach_block(from, progress, buffer);
  // A read that failed on the way to the block has read none of it.
  if (ended && ended->failed()) {
    return *ended;
  }
  std::size_t got = 0;
  if (!ended) {
    const std::span<char> wanted = up_to(buffer, progress.remaining);
    behind.reading(progress.in, wanted.size());
    const auto first = read_some(from, progress.in, wanted);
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
  // The bytes read go in as they are where the rest is read on from them: a source read in
  // order, or a short block, which the buffered loop copies.
  if (!from.kind.positionable || short_block(emptied, progress)) {
    if (!write_all(emptied, 0, buffer.first(got))) {
      return Fault::write_failed;
    }
    progress.advance(got);
    if (!behind.passed(progress, got)) {
      return Fault::write_failed;
    }
    if (progress.remaining == 0) {
      return CopyEnd::count_reached;
    }
  }
  return copy_from_block(from, emptied, progress, buffer, behind);
}

}  // namespace bytecopy
