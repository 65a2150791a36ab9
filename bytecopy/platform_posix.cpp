// The plain POSIX calls, on any Unix; each call beyond them is used where the build found it
// (BLOCKTOOLS_HAVE_*, from bytecopy/CMakeLists.txt), and the POSIX way stands in otherwise.
#include <fcntl.h>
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
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "bytecopy/interrupted.h"
#include "bytecopy/platform.h"
#include "bytecopy/waiting_read.h"

namespace bytecopy::platform {
namespace {

// Offsets beyond 4 GiB on 32-bit systems too: the build sets _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == sizeof(std::int64_t), "off_t must hold a 64-bit file offset");

constexpr mode_t read_and_write = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

int open_retrying(const std::string& name, int flags) {
  return again_if_interrupted(
      [&] { return ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, read_and_write); });
}

#if BLOCKTOOLS_HAVE_UNNAMED_FILES
int open_retrying_at(int folder, const char* leaf, int flags) {
  return again_if_interrupted(
      [&] { return ::openat(folder, leaf, flags | O_CLOEXEC | O_NOCTTY, read_and_write); });
}
#endif

// Opens without waiting for a FIFO's reader. An open that would wait for something else
// (a lease the kernel breaks first) is made again, waiting as any open does.
int open_at_once(const std::string& name, int flags) {
  const int fd = open_retrying(name, flags | O_NONBLOCK);
  if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    return open_retrying(name, flags);
  }
  return fd;
}

// Writes to the file wait as writes do; only its opening was not to wait.
bool blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 &&
         ((flags & O_NONBLOCK) == 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0);
}

// A device node is the device it leads to: two nodes of one disk are one file. Its number
// is kept apart from every file's by id_high, which no inode number uses here.
FileIdentity identity(const struct stat& status) {
  if (S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode)) {
    return {.id_high = 1, .id_low = static_cast<std::uint64_t>(status.st_rdev)};
  }
  return {.volume = static_cast<std::uint64_t>(status.st_dev),
          .id_low = static_cast<std::uint64_t>(status.st_ino)};
}

bool is_fifo(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A regular file, of status `open`, that was removed while this open waited (another run
// removing the file it had made, say) and that `name` no longer leads to: bytes written
// into it would be lost.
bool removed_under_its_name(const struct stat& open, const std::string& name) {
  struct stat named {};
  return S_ISREG(open.st_mode) && open.st_nlink == 0 &&
         !(::stat(name.c_str(), &named) == 0 && same_file(open, named));
}

#if BLOCKTOOLS_HAVE_UNNAMED_FILES
// The name that opening `name` with O_CREAT would create: `name` itself, or where the
// symbolic links it leads through end (a link that leads nowhere makes its target). Nothing
// when no file would be made there: the name ends in a slash, or leads to something that
// is there or through too many links.
std::optional<std::string> name_to_make(std::string name) {
  constexpr int most_links = 40;  // Linux's own limit
  for (int links = 0; links <= most_links; ++links) {
    struct stat status {};
    if (name.empty() || name.back() == '/') {
      return std::nullopt;
    }
    if (::lstat(name.c_str(), &status) != 0) {
      return errno == ENOENT ? std::optional<std::string>(name) : std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) {
      return std::nullopt;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
      return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    const std::size_t slash = name.rfind('/');
    name = target.front() == '/' || slash == std::string::npos ? target
                                                               : name.substr(0, slash + 1) + target;
  }
  return std::nullopt;
}

// Where `name` is: its folder, and its own name in that folder.
struct Place {
  std::string folder;
  std::string leaf;
};
Place place_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    return {.folder = ".", .leaf = name};
  }
  return {.folder = slash == 0 ? "/" : name.substr(0, slash), .leaf = name.substr(slash + 1)};
}

// Whether /proc is the kernel's: another file system mounted there could lead
// /proc/self/fd's names to other files, which name_file would link in place of this one.
bool proc_is_the_kernels() {
#if BLOCKTOOLS_HAVE_FSTATFS
  struct statfs fs {};
  if (::statfs("/proc", &fs) != 0 || static_cast<std::uint32_t>(fs.f_type) != PROC_SUPER_MAGIC) {
    return false;
  }
#endif
  return ::access("/proc/self/fd", X_OK) == 0;
}

// Creates the file that opening `name` would create, without a name: a file that the run
// fails to write into is then gone with its last descriptor, and no name is ever taken from
// another process's file. It is made in its folder, opened first and kept open, where
// name_file names it, through /proc/self/fd (the only way to link an unnamed file that
// needs no privilege): a folder renamed meanwhile takes the file along. Nothing where it
// can't be made so (a file system without unnamed files, no /proc); the file is then
// created with its name.
std::optional<Destination> create_unnamed(const std::string& name) {
  if (!proc_is_the_kernels()) {
    return std::nullopt;
  }
  auto to_make = name_to_make(name);
  if (!to_make) {
    return std::nullopt;
  }
  Place place = place_of(*to_make);
  const int folder = open_retrying(place.folder, O_PATH | O_DIRECTORY);
  if (folder < 0) {
    return std::nullopt;
  }
  const int fd = open_retrying_at(folder, ".", O_TMPFILE | O_WRONLY);
  if (fd < 0) {
    static_cast<void>(::close(folder));
    return std::nullopt;
  }
  Destination destination;
  destination.handle = fd;
  destination.created = true;
  destination.folder = folder;
  destination.name_to_give = std::move(place.leaf);
  return destination;
}

// Carries `handle` on as a descriptor of the file that `leaf` names in `folder`, when that
// is the same file: its writes and its close are then seen under that name (by watchers of
// the folder, in /proc). Where it can't be reopened so (a mode that lets nobody write), it
// goes on as it is.
void reopen_named(int handle, int folder, const char* leaf) {
  // Looked at first, so that nothing else found there meanwhile (a FIFO, whose reader an
  // open would release) is opened.
  struct stat made {};
  struct stat there {};
  if (::fstat(handle, &made) != 0 || ::fstatat(folder, leaf, &there, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(made, there)) {
    return;
  }
  const int named = open_retrying_at(folder, leaf, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (named < 0) {
    return;
  }
  struct stat opened {};
  if (::fstat(named, &opened) == 0 && same_file(made, opened)) {
    static_cast<void>(::dup3(named, handle, O_CLOEXEC));
  }
  static_cast<void>(::close(named));
}

// Carries `handle` on as a descriptor of a regular file that `leaf` names in `folder`:
// one made now, or, when `take_found`, one that is there already. Its status, or nothing.
std::optional<struct stat> move_to_named(int handle, int folder, const char* leaf,
                                         bool take_found) {
  constexpr int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK;
  int other = open_retrying_at(folder, leaf, flags | O_CREAT | O_EXCL);
  if (other < 0 && errno == EEXIST && take_found) {
    // Only a regular file is opened: a FIFO's reader would be released.
    struct stat there {};
    if (::fstatat(folder, leaf, &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(there.st_mode)) {
      return std::nullopt;
    }
    other = open_retrying_at(folder, leaf, flags);
  }
  if (other < 0) {
    return std::nullopt;
  }
  struct stat status {};
  const bool taken = ::fstat(other, &status) == 0 && S_ISREG(status.st_mode) &&
                     ::dup3(other, handle, O_CLOEXEC) >= 0;
  static_cast<void>(::close(other));
  if (!taken) {
    return std::nullopt;
  }
  return status;
}
#else
// Every file is created with its name.
std::optional<Destination> create_unnamed(const std::string& /*name*/) { return std::nullopt; }
#endif

#if BLOCKTOOLS_HAVE_COPY_FILE_RANGE
// Errors with which the kernel declines a copy it can't do between two files, or can't do
// now (short of memory for it). Only EOVERFLOW and EFBIG may come once bytes were copied.
RangeCopyEnd declined(int error) {
  switch (error) {
    case EOVERFLOW:
    case EFBIG:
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
    case ENOMEM:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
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

#if defined(__linux__)
// A small file of the system's (in /proc or /sys), read whole into `text` as one string;
// false when it can't be read or doesn't fit. Read into the process's own array: the look
// takes no memory.
template <std::size_t size>
bool read_small_file(const char* name, std::array<char, size>& text) {
  const int fd = open_retrying(name, O_RDONLY);
  if (fd < 0) {
    return false;
  }
  std::size_t length = 0;
  for (;;) {
    const ssize_t got = again_if_interrupted(
        [&] { return ::read(fd, text.data() + length, text.size() - 1 - length); });
    if (got <= 0) {
      static_cast<void>(::close(fd));
      text[length] = '\0';
      return got == 0 && length < text.size() - 1;
    }
    length += static_cast<std::size_t>(got);
    if (length == text.size() - 1) {
      static_cast<void>(::close(fd));
      return false;
    }
  }
}

// The number that a file of the system's holds; nothing for any other text ("max", say).
std::optional<std::uint64_t> number_in_file(const char* name) {
  std::array<char, 64> text{};
  if (!read_small_file(name, text) || text[0] < '0' || text[0] > '9') {
    return std::nullopt;
  }
  return std::strtoull(text.data(), nullptr, 10);
}

// What a memory cgroup allows, less what it uses: nothing when it has no limit.
std::optional<std::uint64_t> cgroup_room(const char* limit_name, const char* usage_name) {
  // Version 1 shows the absence of a limit as the largest multiple of a page that a 64-bit
  // counter holds.
  constexpr std::uint64_t no_limit = std::uint64_t{1} << 62U;
  const auto limit = number_in_file(limit_name);
  if (!limit || *limit >= no_limit) {
    return std::nullopt;
  }
  const auto usage = number_in_file(usage_name);
  return *limit - std::min(*limit, usage.value_or(*limit));
}

// The room in this process's memory cgroup: the line of version 1's memory controller in
// /proc/self/cgroup where there is one, version 2's own line (0::) otherwise.
std::optional<std::uint64_t> memory_cgroup_room() {
  std::array<char, 8192> cgroups{};
  if (!read_small_file("/proc/self/cgroup", cgroups)) {
    return std::nullopt;
  }
  const char* unified = nullptr;
  const char* memory = nullptr;
  for (char* line = cgroups.data(); *line != '\0';) {
    char* end = std::strchr(line, '\n');
    if (end != nullptr) {
      *end = '\0';
    }
    // id:controllers:path, the controllers a list separated by commas.
    char* controllers = std::strchr(line, ':');
    char* path = controllers != nullptr ? std::strchr(controllers + 1, ':') : nullptr;
    if (path != nullptr) {
      *controllers = '\0';
      *path = '\0';
      ++controllers;
      ++path;
      if (std::strcmp(line, "0") == 0 && *controllers == '\0') {
        unified = path;
      }
      for (const char* named = controllers; named != nullptr;) {
        const char* comma = std::strchr(named, ',');
        const std::string_view controller =
            comma != nullptr ? std::string_view(named, static_cast<std::size_t>(comma - named))
                             : std::string_view(named);
        if (controller == "memory") {
          memory = path;
        }
        named = comma != nullptr ? comma + 1 : nullptr;
      }
    }
    if (end == nullptr) {
      break;
    }
    line = end + 1;
  }
  std::array<char, 8192> limit{};
  std::array<char, 8192> usage{};
  const auto written = [](std::array<char, 8192>& name, const char* root, const char* path,
                          const char* file) {
    const int length = std::snprintf(name.data(), name.size(), "%s%s/%s", root, path, file);
    return length > 0 && static_cast<std::size_t>(length) < name.size();
  };
  if (memory != nullptr) {
    constexpr const char* root = "/sys/fs/cgroup/memory";
    if (written(limit, root, memory, "memory.limit_in_bytes") &&
        written(usage, root, memory, "memory.usage_in_bytes")) {
      return cgroup_room(limit.data(), usage.data());
    }
    return std::nullopt;
  }
  if (unified != nullptr && written(limit, "/sys/fs/cgroup", unified, "memory.max") &&
      written(usage, "/sys/fs/cgroup", unified, "memory.current")) {
    return cgroup_room(limit.data(), usage.data());
  }
  return std::nullopt;
}

// MemAvailable of /proc/meminfo: the memory the machine can give without swapping.
std::optional<std::uint64_t> machine_available() {
  std::array<char, 8192> meminfo{};
  if (!read_small_file("/proc/meminfo", meminfo)) {
    return std::nullopt;
  }
  constexpr std::string_view key = "MemAvailable:";
  for (const char* line = meminfo.data(); line != nullptr && *line != '\0';) {
    if (std::strncmp(line, key.data(), key.size()) == 0) {
      char* end = nullptr;
      const std::uint64_t kib = std::strtoull(line + key.size(), &end, 10);
      return end != line + key.size() ? std::optional<std::uint64_t>(kib * 1024) : std::nullopt;
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) {
      ++line;
    }
  }
  return std::nullopt;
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
    fd = open_retrying(name, O_WRONLY);
  }
  destination.handle = fd;
  return destination;
}

// How many times a file removed while it was being opened is looked for again.
constexpr int opening_tries = 8;

}  // namespace

Handle no_handle() { return -1; }

bool close(Handle handle) { return ::close(handle) == 0; }

Handle open_for_reading(const std::string& name) { return open_retrying(name, O_RDONLY); }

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

#if BLOCKTOOLS_HAVE_UNNAMED_FILES
NameGiven name_file(Handle handle, Handle folder, const char* name_to_give, bool take_found) {
  std::array<char, 32> path{};
  const int length = std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", handle);
  if (length > 0 && static_cast<std::size_t>(length) < path.size() &&
      ::linkat(AT_FDCWD, path.data(), folder, name_to_give, AT_SYMLINK_FOLLOW) == 0) {
    reopen_named(handle, folder, name_to_give);
    return {.end = NameGiven::End::named};
  }
  // A name taken by another program's file is not this run's to take, unless told.
  if (errno == EEXIST && !take_found) {
    return {};
  }
  const auto moved = move_to_named(handle, folder, name_to_give, take_found);
  if (!moved) {
    return {};
  }
  return {.end = NameGiven::End::moved,
          .length = static_cast<std::uint64_t>(moved->st_size),
          .identity = identity(*moved)};
}
#else
// Every file is created with its name.
NameGiven name_file(Handle /*handle*/, Handle /*folder*/, const char* /*name_to_give*/,
                    bool /*take_found*/) {
  return {};
}
#endif

// Nothing keeps another process from opening the file between a look at it and its
// removal, nor a program that opened it from writing into it once it is removed: a made
// file that has its name stays. (One made without a name is gone with its descriptor.)
void close_and_remove_if_alone(Handle handle, const std::string& /*name*/) {
  static_cast<void>(::close(handle));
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

#if defined(__linux__)
std::optional<std::uint64_t> memory_available() {
  const auto machine = machine_available();
  const auto cgroup = memory_cgroup_room();
  if (machine && cgroup) {
    return std::min(*machine, *cgroup);
  }
  return machine ? machine : cgroup;
}
#else
// Only Linux says here what a process may take.
std::optional<std::uint64_t> memory_available() { return std::nullopt; }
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
  static_cast<void>(::fallocate(handle, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                static_cast<off_t>(offset), static_cast<off_t>(size)));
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
