#include "bytecopy/copy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <memory>

namespace bytecopy {
namespace {

constexpr auto largest_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// How far a copy has got: the next offsets on both sides and the bytes still wanted.
struct Progress {
  std::uint64_t in = 0;
  std::uint64_t out = 0;
  std::uint64_t remaining = 0;
  bool counted = false;

  void advance(std::uint64_t size) {
    in += size;
    out += size;
    if (counted) {
      remaining -= size;
    }
  }
};

// The most a source read at an offset can still give: nothing at the largest offset.
std::uint64_t readable(const Endpoint& from, std::uint64_t position, std::uint64_t wanted) {
  if (!from.kind.positionable) {
    return wanted;
  }
  return position >= largest_offset ? 0 : std::min(wanted, largest_offset - position);
}

// Reads at most `size` bytes; the number read, 0 at the source's end, negative on error.
ssize_t read_some(const Endpoint& from, std::uint64_t position, char* buffer, std::size_t size) {
  ssize_t got = -1;
  do {
    got = from.kind.positionable ? ::pread(from.fd, buffer, size, static_cast<off_t>(position))
                                 : ::read(from.fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

bool write_all(const Endpoint& to, std::uint64_t position, const char* buffer, std::size_t size) {
  while (size > 0) {
    if (to.kind.positionable && position > largest_offset) {
      return false;
    }
    const ssize_t put = to.kind.positionable
                            ? ::pwrite(to.fd, buffer, size, static_cast<off_t>(position))
                            : ::write(to.fd, buffer, size);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    const auto written = static_cast<std::size_t>(put);
    buffer += written;
    size -= written;
    position += written;
  }
  return true;
}

// Reads and drops the first `count` bytes of a source that is read in order.
std::optional<CopyEnd> skip(const Endpoint& from, std::uint64_t count, char* buffer) {
  while (count > 0) {
    const ssize_t got = read_some(from, 0, buffer, std::min<std::uint64_t>(count, buffer_size));
    if (got < 0) {
      return CopyEnd::read_failed;
    }
    if (got == 0) {
      return CopyEnd::source_ended;
    }
    count -= static_cast<std::uint64_t>(got);
  }
  return std::nullopt;
}

CopyEnd buffered_copy(const Endpoint& from, const Endpoint& to, Progress& progress) {
  const std::unique_ptr<char[]> buffer(new char[buffer_size]);
  if (!from.kind.positionable) {
    if (const auto end = skip(from, progress.in, buffer.get())) {
      return *end;
    }
  } else {
    static_cast<void>(::posix_fadvise(from.fd, 0, 0, POSIX_FADV_SEQUENTIAL));
  }
  while (progress.remaining > 0) {
    const std::uint64_t wanted =
        readable(from, progress.in, std::min<std::uint64_t>(progress.remaining, buffer_size));
    if (wanted == 0) {
      return CopyEnd::source_ended;
    }
    const ssize_t got =
        read_some(from, progress.in, buffer.get(), static_cast<std::size_t>(wanted));
    if (got < 0) {
      return CopyEnd::read_failed;
    }
    if (got == 0) {
      return CopyEnd::source_ended;
    }
    const auto size = static_cast<std::size_t>(got);
    if (!write_all(to, progress.out, buffer.get(), size)) {
      return CopyEnd::write_failed;
    }
    progress.advance(size);
  }
  return CopyEnd::count_reached;
}

// File systems that copy on the server, whatever the offsets.
bool copies_remotely(int fd) {
  constexpr long smb2_magic = 0xFE534D42;
  constexpr long cifs_magic = 0xFF534D42;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) {
    return false;
  }
  const auto type = static_cast<long>(fs.f_type);
  return type == NFS_SUPER_MAGIC || type == smb2_magic || type == cifs_magic;
}

// Whether the kernel's copy beats the buffered loop between these two files. Measured on
// ext4, it does when both offsets sit on block boundaries (and file systems that share
// extents clone the block then, in about a millisecond), and it is slower than the loop
// with either offset off a boundary, over existing bytes or not. Network file systems copy
// on the server, whatever the offsets.
bool kernel_copy_pays(const Endpoint& from, const Endpoint& to) {
  if (!from.kind.regular || !to.kind.regular) {
    return false;
  }
  const std::uint64_t block = std::max<std::uint64_t>(to.kind.block_size, 1);
  return (from.offset % block == 0 && to.offset % block == 0) || copies_remotely(from.fd) ||
         copies_remotely(to.fd);
}

// Errors with which the kernel declines a copy it can't do between these two files; the
// buffered loop then does it. Only EOVERFLOW and EFBIG may come once bytes were copied.
bool kernel_declines(int error, bool copied_any) {
  switch (error) {
    case EOVERFLOW:
    case EFBIG:
      return true;
    case ENOSYS:
    case EXDEV:
    case EINVAL:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EPERM:
    case EBADF:
    case ETXTBSY:
    case EACCES:
    case ENOENT:
    case EIO:
      return !copied_any;
    default:
      return false;
  }
}

// After a real error of the kernel's copy, tells which side failed: the source when a read
// of it fails at the same place.
CopyEnd failed_side(const Endpoint& from, const Progress& progress, int error) {
  if (error == ENOSPC || error == EDQUOT) {
    return CopyEnd::write_failed;
  }
  char byte = 0;
  return read_some(from, progress.in, &byte, 1) < 0 ? CopyEnd::read_failed : CopyEnd::write_failed;
}

// Copies with copy_file_range(2) for as long as the kernel does the job; nullopt when the
// rest is left to the buffered loop.
std::optional<CopyEnd> kernel_copy(const Endpoint& from, const Endpoint& to, Progress& progress) {
  constexpr std::uint64_t largest_call = std::uint64_t{1} << 30U;
  bool copied_any = false;
  while (progress.remaining > 0) {
    const std::uint64_t wanted = readable(from, std::max(progress.in, progress.out),
                                          std::min(progress.remaining, largest_call));
    if (wanted == 0) {
      return std::nullopt;
    }
    auto in = static_cast<off_t>(progress.in);
    auto out = static_cast<off_t>(progress.out);
    const ssize_t copied =
        ::copy_file_range(from.fd, &in, to.fd, &out, static_cast<std::size_t>(wanted), 0U);
    if (copied < 0) {
      const int error = errno;
      if (error == EINTR) {
        continue;
      }
      if (kernel_declines(error, copied_any)) {
        return std::nullopt;
      }
      return failed_side(from, progress, error);
    }
    // At the source's end, or a file whose size the kernel doesn't know (such as those in
    // /proc): the buffered loop tells which.
    if (copied == 0) {
      return std::nullopt;
    }
    progress.advance(static_cast<std::uint64_t>(copied));
    copied_any = true;
  }
  return CopyEnd::count_reached;
}

}  // namespace

CopyEnd copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count) {
  if (count == 0U) {
    return CopyEnd::count_reached;
  }
  Progress progress{from.offset, to.offset,
                    count.value_or(std::numeric_limits<std::uint64_t>::max()), count.has_value()};
  if (kernel_copy_pays(from, to)) {
    if (const auto end = kernel_copy(from, to, progress)) {
      return *end;
    }
  }
  return buffered_copy(from, to, progress);
}

}  // namespace bytecopy
