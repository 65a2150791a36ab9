#include "bytecopy/sparse_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace bytecopy {
namespace {

constexpr auto largest_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// What the copy knows of the destination's length: the length it has at least, and the one
// that the holes copied so far require.
struct DestinationLength {
  std::uint64_t held = 0;
  std::uint64_t required = 0;
};

// The offset that lseek(2) finds from `position` with `whence` (SEEK_DATA or SEEK_HOLE), or
// `nothing_left` when the file holds no data from `position` on; nullopt on failure. A file
// system that can't look for data has all of it taken as data.
std::optional<std::uint64_t> find(int fd, std::uint64_t position, int whence,
                                  std::uint64_t nothing_left) {
  const off_t found = ::lseek(fd, static_cast<off_t>(position), whence);
  if (found >= 0) {
    return static_cast<std::uint64_t>(found);
  }
  if (errno == ENXIO) {
    return nothing_left;
  }
  if (errno == EINVAL) {
    return whence == SEEK_DATA ? position : nothing_left;
  }
  return std::nullopt;
}

// Makes `size` bytes from `position` on read as zeros, in the space they already take: the
// file system zeroes them where it can, and zero bytes are written where it can't.
bool zero(const Endpoint& to, std::uint64_t position, std::uint64_t size, const Buffer& buffer) {
  if (position > largest_offset || size > largest_offset - position) {
    return false;
  }
  int result = -1;
  do {
    result = ::fallocate(to.fd, FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE,
                         static_cast<off_t>(position), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    return true;
  }
  if (errno != EOPNOTSUPP && errno != ENOSYS) {
    return false;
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
    const auto data = find(to.fd, start, SEEK_DATA, end);
    if (!data) {
      return false;
    }
    if (*data >= end) {
      return true;
    }
    const auto hole = find(to.fd, *data, SEEK_HOLE, end);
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

bool set_length(const Endpoint& to, std::uint64_t length) {
  if (length > largest_offset) {
    return false;
  }
  int result = -1;
  do {
    result = ::ftruncate(to.fd, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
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
    const auto data = find(from.fd, progress.in, SEEK_DATA, stop);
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
    const auto hole = find(from.fd, data_start, SEEK_HOLE, stop);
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
  if (length.required > length.held && !set_length(to, length.required)) {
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
