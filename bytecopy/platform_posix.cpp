// The plain POSIX calls, on any Unix; each call beyond them is used where the build found it
// (BLOCKTOOLS_HAVE_*, from bytecopy/CMakeLists.txt), and the POSIX way stands in otherwise.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if BLOCKTOOLS_HAVE_FSTATFS
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#if BLOCKTOOLS_HAVE_LINUX_FALLOC_H
#include <linux/falloc.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "bytecopy/platform.h"
#include "bytecopy/platform_posix.h"
#include "posix_calls/interrupted.h"
#include "posix_calls/waiting_read.h"

namespace bytecopy::platform {

using posix_calls::again_if_interrupted;
using posix_calls::read_waiting;

// Offsets beyond 4 GiB on 32-bit systems too: the build sets _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == sizeof(std::int64_t), "off_t must hold a 64-bit file offset");

int open_retrying(const char* name, int flags) {
  return again_if_interrupted(
      [&] { return ::open(name, flags | O_CLOEXEC | O_NOCTTY, read_and_write); });
}

int open_retrying_at(int folder, const char* leaf, int flags) {
  return again_if_interrupted(
      [&] { return ::openat(folder, leaf, flags | O_CLOEXEC | O_NOCTTY, read_and_write); });
}

// Two nodes of one disk are one file. A device's number is kept apart from every file's by
// id_high, which no inode number uses here.
FileIdentity identity(const struct stat& status) {
  if (S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode)) {
    return {.id_high = 1, .id_low = static_cast<std::uint64_t>(status.st_rdev)};
  }
  return {.volume = static_cast<std::uint64_t>(status.st_dev),
          .id_low = static_cast<std::uint64_t>(status.st_ino)};
}

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A system file's text, read whole; nothing when it can't be read, or is larger than any of
// those looked at here.
std::optional<std::string> system_text(const std::string& name) {
  constexpr std::size_t largest = std::size_t{1} << 20U;
  const int fd = open_retrying(name.c_str(), O_RDONLY);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string text;
  std::array<char, 4096> part{};
  for (;;) {
    const ssize_t got = again_if_interrupted([&] { return ::read(fd, part.data(), part.size()); });
    if (got <= 0 || text.size() > largest) {
      static_cast<void>(::close(fd));
      return got == 0 ? std::optional<std::string>(std::move(text)) : std::nullopt;
    }
    text.append(part.data(), static_cast<std::size_t>(got));
  }
}

// The decimal number that `text` starts with; nothing for any other text ("max", say).
std::optional<std::uint64_t> leading_number(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') {
      break;
    }
    const auto figure = static_cast<std::uint64_t>(digit - '0');
    value = value > (UINT64_MAX - figure) / 10 ? UINT64_MAX : value * 10 + figure;
  }
  return value;
}

namespace {

// Opens without waiting for a FIFO's reader. An open that would wait for something else
// (a lease the kernel breaks first) is made again, waiting as any open does.
int open_at_once(const std::string& name, int flags) {
  const int fd = open_retrying(name.c_str(), flags | O_NONBLOCK);
  if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return open_retrying(name.c_str(), flags);
  }
  return fd;
}

// Writes to the file wait as writes do; only its opening was not to wait.
bool blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 &&
         ((flags & O_NONBLOCK) == 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0);
}

bool is_fifo(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A regular file, of status `open`, that was removed while this open waited (another run
// removing the file it had made, say) and that `name` no longer leads to: bytes written
// into it would be lost.
bool removed_under_its_name(const struct stat& open, const std::string& name) {
  struct stat named {};
  return S_ISREG(open.st_mode) && open.st_nlink == 0 &&
         !(::stat(name.c_str(), &named) == 0 && same_file(open, named));
}

#if BLOCKTOOLS_HAVE_COPY_FILE_RANGE
// Errors with which the kernel declines a copy it can't do between two files, or can't do
// now. Short of memory for it, or busy, and past the largest offset, it may decline once
// bytes were copied: the buffered loop copies the rest. Any other, only before.
RangeCopyEnd declined(int error) {
  switch (error) {
    case EOVERFLOW:
    case EFBIG:
    case ENOMEM:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return RangeCopyEnd::declined;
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
      return RangeCopyEnd::declined_at_start;
    case ENOSPC:
    case EDQUOT:
      return RangeCopyEnd::out_of_space;
    default:
      return RangeCopyEnd::failed;
  }
}
#endif

#if BLOCKTOOLS_HAVE_SEEK_HOLES
Found seek(int fd, std::uint64_t position, int whence) {
  const off_t found = ::lseek(fd, static_cast<off_t>(position), whence);
  if (found >= 0) {
    return {.kind = Found::Kind::at, .position = static_cast<std::uint64_t>(found)};
  }
  if (errno == ENXIO) {
    return {.kind = Found::Kind::none};
  }
  // A file system that can't look for holes.
  return {.kind = errno == EINVAL ? Found::Kind::unknown : Found::Kind::failed};
}
#endif

std::optional<std::size_t> counted(ssize_t result) {
  if (result < 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(result);
}

FileStatus described(const struct stat& status) {
  FileStatus file;
  FileKind& kind = file.kind;
  kind.regular = S_ISREG(status.st_mode);
  kind.positionable = kind.regular || S_ISBLK(status.st_mode);
  kind.block_size = status.st_blksize > 0 ? static_cast<std::uint64_t>(status.st_blksize) : 1;
  file.size = kind.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  file.directory = S_ISDIR(status.st_mode);
  file.identity = identity(status);
  return file;
}

Destination open_once_for_writing(const std::string& name, bool wait_for_reader) {
  Destination destination;
  int fd = open_at_once(name, O_WRONLY);
  if (fd < 0 && errno == ENOENT) {
    if (auto unnamed = create_unnamed(name)) {
      return std::move(*unnamed);
    }
    fd = open_at_once(name, O_WRONLY | O_CREAT | O_EXCL);
    destination.created = fd >= 0;
    // Nothing found under the name, yet something is there: a dangling symbolic link,
    // whose target is created as before.
    if (!destination.created && errno == EEXIST) {
      fd = open_at_once(name, O_WRONLY | O_CREAT);
    }
  }
  if (fd < 0 && errno == ENXIO && is_fifo(name)) {
    destination.fifo_without_reader = true;
    if (!wait_for_reader) {
      return destination;
    }
    fd = open_retrying(name.c_str(), O_WRONLY);
  }
  destination.handle = fd;
  return destination;
}

// How many times a file removed while it was being opened is looked for again.
constexpr int opening_tries = 8;

}  // namespace

Handle no_handle() { return -1; }

bool close(Handle handle) { return ::close(handle) == 0; }

Handle open_for_reading(const std::string& name) { return open_retrying(name.c_str(), O_RDONLY); }

// The file's status is taken once, for both looks. Writes to a file that is not regular
// wait as writes do: only its opening was not to wait (a regular file's reads and writes
// never heed O_NONBLOCK).
Destination open_for_writing(const std::string& name, bool wait_for_reader) {
  for (int tries = 1;; ++tries) {
    Destination destination = open_once_for_writing(name, wait_for_reader);
    struct stat opened {};
    if (destination.handle < 0 || ::fstat(destination.handle, &opened) != 0) {
      return destination;
    }
    if (!S_ISREG(opened.st_mode) && !blocking(destination.handle)) {
      static_cast<void>(::close(destination.handle));
      destination.handle = -1;
      return destination;
    }
    if (!destination.name_to_give.empty() || !removed_under_its_name(opened, name)) {
      destination.status = described(opened);
      return destination;
    }
    static_cast<void>(::close(destination.handle));
    if (tries == opening_tries) {
      return {};
    }
  }
}

std::optional<FileStatus> status(Handle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) {
    return std::nullopt;
  }
  return described(status);
}

std::optional<FileStatus> standard_output_file() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0 ||
      !(S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISBLK(status.st_mode))) {
    return std::nullopt;
  }
  return described(status);
}

bool names_fifo(const std::string& name) { return is_fifo(name); }

bool set_length(Handle handle, std::uint64_t length) {
  return again_if_interrupted([&] { return ::ftruncate(handle, static_cast<off_t>(length)); }) == 0;
}

bool set_position(Handle handle, std::uint64_t offset) {
  return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<std::size_t> read_at(Handle handle, std::uint64_t offset, char* buffer,
                                   std::size_t size) {
  return counted(again_if_interrupted(
      [&] { return ::pread(handle, buffer, size, static_cast<off_t>(offset)); }));
}

std::optional<std::size_t> read_next(Handle handle, char* buffer, std::size_t size) {
  return counted(read_waiting(handle, buffer, size));
}

std::optional<std::size_t> write_at(Handle handle, std::uint64_t offset, const char* buffer,
                                    std::size_t size) {
  return counted(again_if_interrupted(
      [&] { return ::pwrite(handle, buffer, size, static_cast<off_t>(offset)); }));
}

std::optional<std::size_t> write_next(Handle handle, const char* buffer, std::size_t size) {
  return counted(again_if_interrupted([&] { return ::write(handle, buffer, size); }));
}

#if BLOCKTOOLS_HAVE_POSIX_FADVISE
void advise_sequential(Handle handle) {
  static_cast<void>(::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL));
}
#else
void advise_sequential(Handle /*handle*/) {}
#endif

#if BLOCKTOOLS_HAVE_SYNC_FILE_RANGE
namespace {

WritingOut writing_out(Handle handle, std::uint64_t offset, std::uint64_t size, unsigned int how) {
  const int result = again_if_interrupted([&] {
    return ::sync_file_range(handle, static_cast<off_t>(offset), static_cast<off_t>(size), how);
  });
  if (result == 0) {
    return WritingOut::done;
  }
  return errno == EIO || errno == ENOSPC || errno == EDQUOT ? WritingOut::failed
                                                            : WritingOut::unsupported;
}

}  // namespace

WritingOut start_writing_out(Handle handle, std::uint64_t offset, std::uint64_t size) {
  return writing_out(handle, offset, size, SYNC_FILE_RANGE_WRITE);
}

WritingOut write_out(Handle handle, std::uint64_t offset, std::uint64_t size) {
  return writing_out(
      handle, offset, size,
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}
#else
WritingOut start_writing_out(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {
  return WritingOut::unsupported;
}

WritingOut write_out(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {
  return WritingOut::unsupported;
}
#endif

#if BLOCKTOOLS_HAVE_POSIX_FADVISE
void advise_not_needed(Handle handle, std::uint64_t offset, std::uint64_t size) {
  static_cast<void>(::posix_fadvise(handle, static_cast<off_t>(offset), static_cast<off_t>(size),
                                    POSIX_FADV_DONTNEED));
}
#else
void advise_not_needed(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {}
#endif

std::uint64_t page_size() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

#if BLOCKTOOLS_HAVE_MINCORE
namespace {

// mincore's vector: of unsigned char on Linux, of char on other systems.
template <class Result, class Address, class Length, class Vector>
Vector* vector_type(Result (*)(Address, Length, Vector*));
using InCacheVector = std::remove_pointer_t<decltype(vector_type(&::mincore))>;

}  // namespace

// Looked at through a mapping of the file's pages, which reads none of them.
bool pages_in_cache(Handle handle, std::uint64_t offset, std::span<unsigned char> in_cache) {
  const std::size_t length = in_cache.size() * static_cast<std::size_t>(page_size());
  void* pages = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, handle, static_cast<off_t>(offset));
  if (pages == MAP_FAILED) {
    return false;
  }
  const bool told =
      ::mincore(pages, length, reinterpret_cast<InCacheVector*>(in_cache.data())) == 0;
  static_cast<void>(::munmap(pages, length));
  return told;
}
#else
bool pages_in_cache(Handle /*handle*/, std::uint64_t /*offset*/,
                    std::span<unsigned char> /*in_cache*/) {
  return false;
}
#endif

#if BLOCKTOOLS_HAVE_FSTATFS
bool copies_on_server(Handle handle) {
  // A file system's magic number is 32 bits wide, in an f_type as wide as the system's long.
  constexpr std::uint32_t smb2_magic = 0xFE534D42;
  constexpr std::uint32_t cifs_magic = 0xFF534D42;
  struct statfs fs {};
  if (::fstatfs(handle, &fs) != 0) {
    return false;
  }
  const auto type = static_cast<std::uint32_t>(fs.f_type);
  return type == NFS_SUPER_MAGIC || type == smb2_magic || type == cifs_magic;
}
#else
// No file system is known to copy on its server.
bool copies_on_server(Handle /*handle*/) { return false; }
#endif

#if BLOCKTOOLS_HAVE_COPY_FILE_RANGE
RangeCopy copy_range(Handle from, std::uint64_t in, Handle to, std::uint64_t out,
                     std::uint64_t size) {
  off_t in_offset = static_cast<off_t>(in);
  off_t out_offset = static_cast<off_t>(out);
  // A 32-bit system's call counts no more than its ssize_t holds.
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(
      size, static_cast<std::uint64_t>(std::numeric_limits<ssize_t>::max())));
  const ssize_t copied = again_if_interrupted(
      [&] { return ::copy_file_range(from, &in_offset, to, &out_offset, count, 0U); });
  if (copied < 0) {
    return {.end = declined(errno)};
  }
  return {.copied = static_cast<std::uint64_t>(copied), .end = RangeCopyEnd::copied};
}
#else
// The buffered loop copies every byte.
RangeCopy copy_range(Handle /*from*/, std::uint64_t /*in*/, Handle /*to*/, std::uint64_t /*out*/,
                     std::uint64_t /*size*/) {
  return {.end = RangeCopyEnd::declined};
}
#endif

#if BLOCKTOOLS_HAVE_SEEK_HOLES
Found seek_data(Handle handle, std::uint64_t position) { return seek(handle, position, SEEK_DATA); }

Found seek_hole(Handle handle, std::uint64_t position) { return seek(handle, position, SEEK_HOLE); }
#else
Found seek_data(Handle /*handle*/, std::uint64_t /*position*/) {
  return {.kind = Found::Kind::unknown};
}

Found seek_hole(Handle /*handle*/, std::uint64_t /*position*/) {
  return {.kind = Found::Kind::unknown};
}
#endif

#if BLOCKTOOLS_HAVE_FALLOCATE
void free_blocks(Handle handle, std::uint64_t offset, std::uint64_t size) {
  static_cast<void>(again_if_interrupted([&] {
    return ::fallocate(handle, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                       static_cast<off_t>(offset), static_cast<off_t>(size));
  }));
}

Zeroing zero_range(Handle handle, std::uint64_t offset, std::uint64_t size) {
  const int result = again_if_interrupted([&] {
    return ::fallocate(handle, FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE,
                       static_cast<off_t>(offset), static_cast<off_t>(size));
  });
  if (result == 0) {
    return Zeroing::done;
  }
  // Zeroing a range splits the file's extents, which can take new blocks on a full file
  // system; zero bytes written over allocated ones take none.
  return errno == EOPNOTSUPP || errno == ENOSYS || errno == ENOSPC || errno == EDQUOT
             ? Zeroing::unsupported
             : Zeroing::failed;
}

#else
// The space stays taken; the bytes read as zeros already.
void free_blocks(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {}

// Zero bytes are written instead.
Zeroing zero_range(Handle /*handle*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) {
  return Zeroing::unsupported;
}
#endif

}  // namespace bytecopy::platform
