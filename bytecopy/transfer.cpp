#include "bytecopy/transfer.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

namespace bytecopy {
namespace {

constexpr auto largest_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
constexpr std::align_val_t page_alignment{4096};

// The most a source read at an offset can still give: nothing at the largest offset.
std::uint64_t readable(const Endpoint& from, std::uint64_t position, std::uint64_t wanted) {
  if (!from.kind.positionable) {
    return wanted;
  }
  return position >= largest_offset ? 0 : std::min(wanted, largest_offset - position);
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

}  // namespace

Buffer::Buffer() : bytes_(static_cast<char*>(::operator new(buffer_size, page_alignment))) {}

void Buffer::Release::operator()(char* bytes) const { ::operator delete(bytes, page_alignment); }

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

CopyEnd buffered_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                      const Buffer& buffer) {
  while (progress.remaining > 0) {
    const std::uint64_t wanted =
        readable(from, progress.in, std::min<std::uint64_t>(progress.remaining, buffer_size));
    if (wanted == 0) {
      return CopyEnd::source_ended;
    }
    const ssize_t got =
        read_some(from, progress.in, buffer.data(), static_cast<std::size_t>(wanted));
    if (got < 0) {
      return CopyEnd::read_failed;
    }
    if (got == 0) {
      return CopyEnd::source_ended;
    }
    const auto size = static_cast<std::size_t>(got);
    if (!write_all(to, progress.out, buffer.data(), size)) {
      return CopyEnd::write_failed;
    }
    progress.advance(size);
  }
  return CopyEnd::count_reached;
}

// Measured on ext4, the kernel's copy beats the loop when both offsets sit on block
// boundaries (and file systems that share extents clone the block then, in about a
// millisecond), and it is slower than the loop with either offset off a boundary, over
// existing bytes or not. Network file systems copy on the server, whatever the offsets.
KernelCopyChoice::KernelCopyChoice(const Endpoint& from, const Endpoint& to)
    : block_size_(std::max<std::uint64_t>(to.kind.block_size, 1)),
      remote_(copies_remotely(from.fd) || copies_remotely(to.fd)) {}

bool KernelCopyChoice::pays(std::uint64_t in, std::uint64_t out) const {
  return remote_ || (in % block_size_ == 0 && out % block_size_ == 0);
}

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

}  // namespace bytecopy
