#include "bytecopy/sparse_copy.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <variant>

#include "bytecopy/buffer.h"
#include "bytecopy/drop_behind.h"
#include "bytecopy/file_calls.h"

// Only the bytes of the source's data extents move, as the file system reports them: the
// walk goes from hole to data, copying each, and leaves the rest to the buffered loop where
// no more can be known without reading.

namespace bytecopy {
namespace {

using platform::largest_offset;

// Where the file system says no data follows: the rest of the source, up to its end, is a
// hole.
constexpr std::uint64_t no_more_data = UINT64_MAX;

// What the copy knows of the destination's length: the length it holds at least (from its
// opening, or as far as the copy has written), over which a hole is zeroed, and the one
// that the holes copied so far require.
struct DestinationLength {
  std::uint64_t held = 0;
  std::uint64_t required = 0;
};

// Makes `size` bytes from `position` on read as zeros, in the space they already take: the
// file system zeroes them where it can, and zero bytes are written where it can't.
bool zero(const Endpoint& to, std::uint64_t position, std::uint64_t size, std::span<char> buffer) {
  const platform::Zeroing zeroed = zero_range(to.handle, position, size);
  if (zeroed != platform::Zeroing::unsupported) {
    return zeroed == platform::Zeroing::done;
  }
  std::memset(buffer.data(), 0, buffer.size());
  while (size > 0) {
    const std::span<char> part = up_to(buffer, size);
    if (!write_all(to, position, part)) {
      return false;
    }
    position += part.size();
    size -= part.size();
  }
  return true;
}

// Makes the destination's bytes from `start` to `end` read as zeros where it holds data;
// its own holes there read as zeros already and are left as they are.
bool zero_data(const Endpoint& to, std::uint64_t start, std::uint64_t end, std::span<char> buffer) {
  while (start < end) {
    const auto data = next_data(to.handle, start, end);
    if (!data) {
      return false;
    }
    if (*data >= end) {
      return true;
    }
    const auto hole = next_hole(to.handle, *data, end);
    if (!hole) {
      return false;
    }
    const std::uint64_t data_end = std::min(*hole, end);
    // Data found can be a hole by the time its end is looked for (another run zeroed it
    // meanwhile): the range is then empty, and the next data is looked for from there.
    if (!zero(to, *data, data_end - *data, buffer)) {
      return false;
    }
    start = data_end;
  }
  return true;
}

// Copies a hole of `size` bytes: zeros over the bytes the destination holds, nothing past
// them.
bool copy_hole(const Endpoint& to, Progress& progress, std::uint64_t size,
               DestinationLength& length, std::span<char> buffer) {
  if (progress.out < length.held &&
      !zero_data(to, progress.out, progress.out + std::min(size, length.held - progress.out),
                 buffer)) {
    return false;
  }
  progress.advance(size);
  length.required = std::max(length.required, progress.out);
  return true;
}

// Copies `size` bytes of data, by the kernel where that pays from these offsets.
Copied copy_data(const Endpoint& from, const Endpoint& to, Progress& progress, std::uint64_t size,
                 const KernelCopyChoice& kernel, std::span<char> buffer, DropBehind& behind) {
  Progress extent{.in = progress.in, .out = progress.out, .remaining = size, .counted = true};
  std::optional<Copied> end;
  if (kernel.pays(extent.in, extent.out)) {
    end = kernel_copy(from, to, extent, behind);
  }
  if (!end) {
    end = buffered_copy(from, to, extent, buffer, behind);
  }
  progress.advance(size - extent.remaining);
  return *end;
}

// Where the source's last hole, from `position` on, ends: at its length at the moment the
// file system says that no data follows, taken as the lesser of its lengths just before and
// just after it says so (another process may cut or lengthen the source meanwhile); or data
// found after all. Nothing on an error.
struct LastHole {
  enum class Found { end, data_after_all };
  Found found = Found::end;
  std::uint64_t end = 0;  // of Found::end
};
std::optional<LastHole> last_hole(const Endpoint& from, std::uint64_t position,
                                  std::uint64_t stop) {
  const auto before = status(from.handle);
  const auto data = before ? next_data(from.handle, position, no_more_data) : std::nullopt;
  const auto after = data ? status(from.handle) : std::nullopt;
  if (!after) {
    return std::nullopt;
  }
  if (*data != no_more_data) {
    return LastHole{.found = LastHole::Found::data_after_all};
  }
  return LastHole{.found = LastHole::Found::end,
                  .end = std::clamp(std::min(before->size, after->size), position, stop)};
}

// Where the source's hole from `position` on ends: where its next data begins, or at the
// end of its last hole, after which no data follows; at `stop` at most. Data found after
// all where none followed is looked for again. Nothing on an error.
struct HoleEnd {
  std::uint64_t at = 0;
  bool last = false;  // no data follows it
};
std::optional<HoleEnd> hole_end(const Endpoint& from, std::uint64_t position, std::uint64_t stop) {
  for (;;) {
    const auto data = next_data(from.handle, position, no_more_data);
    if (!data) {
      return std::nullopt;
    }
    // A hole before the next data is one the source holds: the data's start lies within it.
    if (*data != no_more_data) {
      return HoleEnd{.at = std::min(*data, stop)};
    }
    const auto last = last_hole(from, position, stop);
    if (!last) {
      return std::nullopt;
    }
    if (last->found == LastHole::Found::end) {
      return HoleEnd{.at = last->end, .last = true};
    }
  }
}

// Where the walk stands after a hole: at the start of data, at the walk's `stop`, or past
// the source's last data.
enum class AfterHole { data, stop, last_data_passed };

// Copies the source's hole from `progress` on, if the walk stands in one.
std::variant<AfterHole, Fault> hole_step(const Endpoint& from, const Endpoint& to,
                                         Progress& progress, std::uint64_t stop,
                                         DestinationLength& length, std::span<char> buffer) {
  const auto hole = hole_end(from, progress.in, stop);
  if (!hole) {
    return Fault::read_failed;
  }
  if (hole->at > progress.in && !copy_hole(to, progress, hole->at - progress.in, length, buffer)) {
    return Fault::write_failed;
  }
  if (hole->at == stop) {
    return AfterHole::stop;
  }
  return hole->last ? AfterHole::last_data_passed : AfterHole::data;
}

// Copies the source's data from `progress` on, up to its next hole, or to `stop` when the
// source was cut short meanwhile: the reads then find its end. Nothing while the count is
// not reached.
std::optional<Copied> data_step(const Endpoint& from, const Endpoint& to, Progress& progress,
                                std::uint64_t stop, const KernelCopyChoice& kernel,
                                DestinationLength& length, std::span<char> buffer,
                                DropBehind& behind) {
  const auto hole = next_hole(from.handle, progress.in, no_more_data);
  if (!hole) {
    return Fault::read_failed;
  }
  const Copied end =
      copy_data(from, to, progress, std::min(*hole, stop) - progress.in, kernel, buffer, behind);
  length.held = std::max(length.held, progress.out);
  if (end != CopyEnd::count_reached) {
    return end;
  }
  return std::nullopt;
}

// Walks the source's holes and data from `progress` on, copying each, until the count is
// reached or no more can be known without reading: the walk then gives nothing, and the
// rest is for the buffered loop.
std::optional<Copied> walk(const Endpoint& from, const Endpoint& to, Progress& progress,
                           DestinationLength& length, std::span<char> buffer, DropBehind& behind) {
  const KernelCopyChoice kernel(from, to);
  while (progress.remaining > 0 && progress.in < largest_offset) {
    const std::uint64_t stop =
        progress.in + std::min(progress.remaining, largest_offset - progress.in);
    const auto after = hole_step(from, to, progress, stop, length, buffer);
    if (const auto* fault = std::get_if<Fault>(&after)) {
      return *fault;
    }
    if (!behind.passed(progress)) {
      return Fault::write_failed;
    }
    switch (std::get<AfterHole>(after)) {
      case AfterHole::stop:
        continue;
      case AfterHole::last_data_passed:
        // The source's end, unless it has grown since: the loop reads to find out.
        return std::nullopt;
      case AfterHole::data:
        break;
    }
    if (auto end = data_step(from, to, progress, stop, kernel, length, buffer, behind)) {
      return end;
    }
  }
  return progress.remaining == 0 ? std::optional<Copied>(CopyEnd::count_reached) : std::nullopt;
}

// Lengthens the destination to `required`, which a copy that ends in a hole past the bytes
// it holds (`length.held`) did not write: by writing the block's last byte, a zero, which never
// cuts the file, as setting its length would where another process has written past it
// meanwhile. That byte takes the space of its file system block, given back where the
// whole block lies within the hole and within the block copied: bytes before the block
// that the destination did not hold may be another run's, written meanwhile.
bool lengthen(const Endpoint& to, std::uint64_t required, const DestinationLength& length) {
  const char zero = 0;
  if (!write_all(to, required - 1, std::span(&zero, 1))) {
    return false;
  }
  const std::uint64_t block = to.kind.block_size;
  if (required % block == 0 && required - block >= std::max(length.held, to.offset)) {
    free_blocks(to.handle, required - block, block);
  }
  return true;
}

// Copies as copy_sparse does, into a destination that holds `held` bytes.
Copied copy_holes_and_data(const Endpoint& from, const Endpoint& to, Progress& progress,
                           std::uint64_t held, std::span<char> buffer, DropBehind& behind) {
  DestinationLength length{.held = held};
  std::optional<Copied> end = walk(from, to, progress, length, buffer, behind);
  if (!end) {
    const std::uint64_t out = progress.out;
    end = buffered_copy(from, to, progress, buffer, behind);
    // Only bytes it wrote are held: the holes before them may lie past the end.
    if (progress.out > out) {
      length.held = std::max(length.held, progress.out);
    }
  }
  if (end->failed()) {
    return *end;
  }
  if (length.required > length.held && !lengthen(to, length.required, length)) {
    return Fault::write_failed;
  }
  return *end;
}

}  // namespace

// A destination that went on in another file when it was named (Naming::moved_to_length),
// a file found under a new target's name, has the bytes written since in place, but not the
// holes copied before them or meanwhile over that file's bytes, which the copy took for
// bytes it did not hold: the copy starts once more from the block's start, with that file's
// length as the bytes it holds. It is named by then, and goes on in it.
Copied copy_sparse(const Endpoint& from, const Endpoint& to, Progress& progress,
                   std::span<char> buffer, DropBehind& behind) {
  const Progress start = progress;
  Copied end = copy_holes_and_data(from, to, progress, to.length, buffer, behind);
  if (!end.failed() && to.naming != nullptr && to.naming->moved_to_length) {
    const std::uint64_t found = *std::exchange(to.naming->moved_to_length, std::nullopt);
    progress = start;
    end = copy_holes_and_data(from, to, progress, found, buffer, behind);
  }
  if (!behind.finish(progress) && !end.failed()) {
    return Fault::write_failed;
  }
  return end;
}

}  // namespace bytecopy
