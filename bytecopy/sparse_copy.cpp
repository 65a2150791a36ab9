#include "bytecopy/sparse_copy.h"

#include <algorithm>
#include <cstring>

namespace bytecopy {
namespace {

// What the copy knows of the destination's length: the length it has at least, and the one
// that the holes copied so far require.
struct DestinationLength {
  std::uint64_t held = 0;
  std::uint64_t required = 0;
};

// Makes `size` bytes from `position` on read as zeros, in the space they already take: the
// file system zeroes them where it can, and zero bytes are written where it can't.
bool zero(const Endpoint& to, std::uint64_t position, std::uint64_t size, const Buffer& buffer) {
  const platform::Zeroing zeroed = platform::zero_range(to.fd, position, size);
  if (zeroed != platform::Zeroing::unsupported) {
    return zeroed == platform::Zeroing::done;
  }
  std::memset(buffer.data(), 0, buffer_size);
  while (size > 0) {
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer_size));
    if (!write_all(to, position, buffer.data(), part)) {
      return false;
    }
    position += part;
    size -= part;
  }
  return true;
}

// Makes the destination's bytes from `start` to `end` read as zeros where it holds data;
// its own holes there read as zeros already and are left as they are.
bool zero_data(const Endpoint& to, std::uint64_t start, std::uint64_t end, const Buffer& buffer) {
  while (start < end) {
    const auto data = platform::next_data(to.fd, start, end);
    if (!data) {
      return false;
    }
    if (*data >= end) {
      return true;
    }
    const auto hole = platform::next_hole(to.fd, *data, end);
    if (!hole) {
      return false;
    }
    const std::uint64_t data_end = std::min(*hole, end);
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
               DestinationLength& length, const Buffer& buffer) {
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
CopyEnd copy_data(const Endpoint& from, const Endpoint& to, Progress& progress, std::uint64_t size,
                  const KernelCopyChoice& kernel, const Buffer& buffer) {
  Progress extent{progress.in, progress.out, size, true};
  std::optional<CopyEnd> end;
  if (kernel.pays(extent.in, extent.out)) {
    end = kernel_copy(from, to, extent);
  }
  if (!end) {
    end = buffered_copy(from, to, extent, buffer);
  }
  progress.advance(size - extent.remaining);
  return *end;
}

}  // namespace

CopyEnd copy_sparse(const Endpoint& from, const Endpoint& to, Progress& progress,
                    const Buffer& buffer) {
  const KernelCopyChoice kernel(from, to);
  DestinationLength length{to.kind.size, 0};
  const std::uint64_t size = from.kind.size;
  std::optional<CopyEnd> end;
  while (!end && progress.remaining > 0 && progress.in < size) {
    const std::uint64_t stop = progress.in + std::min(progress.remaining, size - progress.in);
    const auto data = platform::next_data(from.fd, progress.in, stop);
    if (!data) {
      return CopyEnd::read_failed;
    }
    const std::uint64_t data_start = std::min(*data, stop);
    if (data_start > progress.in &&
        !copy_hole(to, progress, data_start - progress.in, length, buffer)) {
      return CopyEnd::write_failed;
    }
    if (data_start == stop) {
      continue;
    }
    const auto hole = platform::next_hole(from.fd, data_start, stop);
    if (!hole) {
      return CopyEnd::read_failed;
    }
    const CopyEnd data_end =
        copy_data(from, to, progress, std::min(*hole, stop) - data_start, kernel, buffer);
    length.held = std::max(length.held, progress.out);
    if (data_end != CopyEnd::count_reached) {
      end = data_end;
    }
  }
  if (end == CopyEnd::read_failed || end == CopyEnd::write_failed) {
    return *end;
  }
  // A copy that ends in a hole past the destination's end wrote nothing there.
  if (length.required > length.held && !platform::set_length(to.fd, length.required)) {
    return CopyEnd::write_failed;
  }
  if (end) {
    return *end;
  }
  if (progress.remaining == 0) {
    return CopyEnd::count_reached;
  }
  // The source's size when it was opened is reached; the loop finds where it ends now.
  return buffered_copy(from, to, progress, buffer);
}

}  // namespace bytecopy
