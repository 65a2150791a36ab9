#include "bytecopy/copy.h"

#include <algorithm>
#include <limits>

#include "bytecopy/platform.h"
#include "bytecopy/sparse_copy.h"
#include "bytecopy/transfer.h"

namespace bytecopy {
namespace {

// Reads and drops the first `count` bytes of a source that is read in order.
std::optional<Copied> skip(const Endpoint& from, std::uint64_t count, const Buffer& buffer) {
  while (count > 0) {
    const auto got =
        read_some(from, 0, buffer.data(),
                  static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size())));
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

// The copy of copy_block from the source's offset on, once a source read in order has
// skipped up to it.
Copied copy_from_offset(const Endpoint& from, const Endpoint& to, Progress& progress,
                        const Buffer& buffer) {
  if (from.kind.positionable) {
    platform::advise_sequential(from.fd);
  }
  if (from.kind.regular && to.kind.regular) {
    return copy_sparse(from, to, progress, buffer);
  }
  return buffered_copy(from, to, progress, buffer);
}

Progress progress_of(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count) {
  return {.in = from.offset,
          .out = to.offset,
          .remaining = count.value_or(std::numeric_limits<std::uint64_t>::max()),
          .counted = count.has_value()};
}

// Empties `file` for a copy from its start, now that it is known not to be the source: a
// regular file that holds bytes is cut to nothing, and any other file is written as it is.
// An empty file is left alone: on ext4, emptying a file makes its close wait for the new
// data to be allocated on disk. False when it can't be emptied.
bool empty(OpenFile& file) {
  if (file.kind.regular && file.kind.size > 0 && !platform::set_length(file.fd.get(), 0)) {
    return false;
  }
  file.kind.size = 0;
  return true;
}

// copy_block into `destination` from its start, its old bytes cut away once the block's
// first bytes are read (as many as the buffer holds) or the block is known to be empty. A
// source that can be positioned is read again from the block's start; the bytes read from
// one that can't are written first.
Copied copy_over_emptied(const Endpoint& from, OpenFile& destination, Naming& naming,
                         std::optional<std::uint64_t> count, const Buffer& buffer) {
  Endpoint to = destination.at(0);
  Progress progress = progress_of(from, to, count);
  std::optional<Copied> ended;
  std::size_t got = 0;
  if (count == 0U) {
    ended = CopyEnd::count_reached;
  } else if (!from.kind.positionable) {
    ended = skip(from, progress.in, buffer);
  }
  if (!ended) {
    const auto first = read_some(
        from, progress.in, buffer.data(),
        static_cast<std::size_t>(std::min<std::uint64_t>(progress.remaining, buffer.size())));
    if (!first) {
      return Fault::read_failed;
    }
    got = *first;
    if (got == 0) {
      ended = CopyEnd::source_ended;
    }
  }
  if (!empty(destination)) {
    return Fault::write_failed;
  }
  to = destination.at(0);
  to.naming = &naming;
  if (ended) {
    return *ended;
  }
  if (!from.kind.positionable) {
    if (!write_all(to, 0, buffer.data(), got)) {
      return Fault::write_failed;
    }
    progress.advance(got);
    if (progress.remaining == 0) {
      return CopyEnd::count_reached;
    }
  }
  return copy_from_offset(from, to, progress, buffer);
}

}  // namespace

Copied copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count,
                  const Buffer& buffer) {
  if (count == 0U) {
    return CopyEnd::count_reached;
  }
  Progress progress = progress_of(from, to, count);
  if (!from.kind.positionable) {
    if (const auto end = skip(from, progress.in, buffer)) {
      return *end;
    }
  }
  return copy_from_offset(from, to, progress, buffer);
}

Copied copy_and_close(const Endpoint& from, OpenFile& destination, std::uint64_t offset,
                      std::optional<std::uint64_t> count, const Buffer& buffer,
                      OldBytes old_bytes) {
  // What a regular source held when it was opened bounds the block. A length of 0 bounds
  // nothing: files such as those of /proc show it, whatever they hold.
  std::optional<std::uint64_t> wanted = count;
  bool bounded = false;
  if (from.kind.regular && from.kind.size > 0) {
    const std::uint64_t held = from.kind.size - std::min(from.offset, from.kind.size);
    bounded = !count || *count > held;
    wanted = bounded ? held : count;
  }
  Naming naming{.name = destination.name_to_give.c_str(), .done = destination.name_to_give.empty()};
  Copied copied = CopyEnd::count_reached;
  if (old_bytes == OldBytes::cut) {
    copied = copy_over_emptied(from, destination, naming, wanted, buffer);
  } else {
    Endpoint to = destination.at(offset);
    to.naming = &naming;
    copied = copy_block(from, to, wanted, buffer);
  }
  if (bounded && copied == CopyEnd::count_reached) {
    copied = CopyEnd::source_ended;
  }
  // A block of no bytes leaves a new destination empty, and under its name.
  if (!copied.failed() && !naming.done && !platform::name_file(destination.fd.get(), naming.name)) {
    copied = Fault::write_failed;
  }
  if (copied.failed()) {
    discard(destination);
    return copied;
  }
  if (!destination.fd.close()) {
    return Fault::write_failed;
  }
  return copied;
}

}  // namespace bytecopy
