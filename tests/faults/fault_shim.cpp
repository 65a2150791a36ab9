// Preloaded beside libfiu's POSIX wrappers while a tool runs under test. It adds failure
// points for the calls that libfiu doesn't wrap (and blocktools/pwrite_byte, a write of one
// byte), and makes any point fail on one chosen call instead of on every call. Set by the
// environment:
//   BLOCKTOOLS_FAULTS     point:call:errno[,point:call:errno...]  the call-th call of point
//                         fails with errno (call 0: every call)
//   BLOCKTOOLS_FIRED      a file to which the name of each point that fails is added, a
//                         line each, so that a test can tell that its fault was met
//   BLOCKTOOLS_DELAY_US   microseconds slept before each read, write or kernel copy
//   BLOCKTOOLS_COPY_LIMIT the most bytes one kernel copy may move
//   BLOCKTOOLS_HOLD       call:number:folder  the number-th call of `call` (seek_data: an
//                         lseek for data; seek_hole: one for a hole; unlink; pread; pwrite;
//                         copy_file_range; sync_file_range) waits,
//                         before it is made, until the test lets it go: the shim makes
//                         folder/held, then waits for folder/go; opened_to_write waits just
//                         after an open for writing has opened a file, missing_to_write
//                         just after one has found no file, linked just after a linkat
//                         has linked a file
//   BLOCKTOOLS_STARVE_AFTER call  once the first call of `call` (pwrite, copy_file_range,
//                         ftruncate, or open_to_write: an open for writing that opened a
//                         file) has been made, every malloc, calloc and realloc fails
//   BLOCKTOOLS_SYSTEM_FILES folder  the system's files that tell a process's memory
//                         (/proc/self/cgroup, /proc/meminfo and those under /sys/fs/cgroup)
//                         and the kernel's protections of sticky folders (those under
//                         /proc/sys/fs) are opened under folder instead: folder/proc/meminfo,
//                         ...
//   BLOCKTOOLS_CACHED     offset:size[,offset:size...]  mincore tells that the pages of a
//                         mapped file in these ranges of bytes are in the cache, and no
//                         others (set and empty: none)
//   BLOCKTOOLS_CALLS      a file to which each sync_file_range and each posix_fadvise that
//                         gives a file's cache back is added, a line each: "write-out",
//                         "wait-out" (sync_file_range waiting before and after) or
//                         "drop", the file's own name, the offset and the size
// blocktools/sync_file_range fails sync_file_range.
#include <dlfcn.h>
#include <fcntl.h>
#include <fiu-control.h>
#include <fiu.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Plain data only: the constructor below may run before any dynamic initialisation.
struct Point {
  std::array<char, 64> name;
  long call;
  long seen;
};

std::array<Point, 8> points{};
std::size_t point_count = 0;
long delay_us = 0;
std::size_t copy_limit = 0;

long number(const char* text) { return std::strtol(text, nullptr, 10); }

struct Hold {
  std::array<char, 32> call;
  long number;
  long seen;
  std::array<char, 4096> folder;
};
Hold hold{};

// The ranges of a file's bytes that mincore tells are in the cache, and the last mapping of a
// file, whose pages it is asked about.
struct Range {
  std::int64_t offset;
  std::int64_t size;
};
std::array<Range, 8> cached{};
std::size_t cached_count = 0;
bool cached_told = false;
struct Mapping {
  const char* start;
  std::int64_t offset;
};
Mapping last_mapping{};

std::array<char, 16> starve_after{};
std::array<char, 4096> fired_file{};
std::array<char, 4096> system_files{};
std::array<char, 4096> calls_file{};

void record_fired(const char* point);

int on_call(const char* name, int* /*failnum*/, void** /*failinfo*/, unsigned int* /*flags*/) {
  for (std::size_t i = 0; i < point_count; ++i) {
    if (std::strcmp(points[i].name.data(), name) == 0) {
      ++points[i].seen;
      const bool fail = points[i].call == 0 || points[i].seen == points[i].call;
      if (fail) {
        record_fired(name);
      }
      return fail ? 1 : 0;
    }
  }
  return 0;
}

__attribute__((constructor)) void set_up() {
  fiu_init(0);
  if (const char* delay = std::getenv("BLOCKTOOLS_DELAY_US")) {
    delay_us = number(delay);
  }
  if (const char* limit = std::getenv("BLOCKTOOLS_COPY_LIMIT")) {
    copy_limit = static_cast<std::size_t>(number(limit));
  }
  if (const char* held = std::getenv("BLOCKTOOLS_HOLD")) {
    const std::string entry = held;
    const std::size_t first = entry.find(':');
    const std::size_t second = entry.find(':', first + 1);
    if (first < hold.call.size() && second != std::string::npos &&
        entry.size() - second < hold.folder.size()) {
      std::memcpy(hold.call.data(), entry.data(), first);
      hold.number = number(entry.substr(first + 1, second - first - 1).c_str());
      const std::string folder = entry.substr(second + 1);
      std::memcpy(hold.folder.data(), folder.c_str(), folder.size() + 1);
    }
  }
  if (const char* fired = std::getenv("BLOCKTOOLS_FIRED")) {
    std::strncpy(fired_file.data(), fired, fired_file.size() - 1);
  }
  if (const char* folder = std::getenv("BLOCKTOOLS_SYSTEM_FILES")) {
    std::strncpy(system_files.data(), folder, system_files.size() - 1);
  }
  if (const char* calls = std::getenv("BLOCKTOOLS_CALLS")) {
    std::strncpy(calls_file.data(), calls, calls_file.size() - 1);
  }
  if (const char* ranges = std::getenv("BLOCKTOOLS_CACHED")) {
    cached_told = true;
    std::string rest = ranges;
    while (!rest.empty() && cached_count < cached.size()) {
      const std::size_t comma = rest.find(',');
      const std::string entry = rest.substr(0, comma);
      rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
      const std::size_t colon = entry.find(':');
      if (colon != std::string::npos) {
        cached[cached_count++] = {std::strtoll(entry.c_str(), nullptr, 10),
                                  std::strtoll(entry.c_str() + colon + 1, nullptr, 10)};
      }
    }
  }
  if (const char* call = std::getenv("BLOCKTOOLS_STARVE_AFTER")) {
    std::strncpy(starve_after.data(), call, starve_after.size() - 1);
  }
  const char* faults = std::getenv("BLOCKTOOLS_FAULTS");
  std::string rest = faults != nullptr ? faults : "";
  while (!rest.empty() && point_count < points.size()) {
    const std::size_t comma = rest.find(',');
    const std::string entry = rest.substr(0, comma);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    const std::size_t first = entry.find(':');
    const std::size_t second = entry.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
      continue;
    }
    Point& point = points[point_count++];
    const std::string name = entry.substr(0, std::min(first, point.name.size() - 1));
    std::memcpy(point.name.data(), name.c_str(), name.size() + 1);
    point.call = number(entry.substr(first + 1, second - first - 1).c_str());
    const long error = number(entry.substr(second + 1).c_str());
    // libfiu hands the failure information over as a pointer; the wrappers read errno from it.
    void* failinfo = reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
        static_cast<std::intptr_t>(error));
    fiu_enable_external(point.name.data(), 1, failinfo, 0, on_call);
  }
}

template <class Function>
Function* next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// The C library's name for a function that takes a file offset or status. On a 32-bit system
// built with 64-bit offsets (_FILE_OFFSET_BITS=64, which makes off_t wider than long) the
// tools call, and these wrappers define, the functions with the 64 suffix.
const char* offset_function(const char* plain, const char* wide) {
  return sizeof(off_t) > sizeof(long) ? wide : plain;
}

// Adds `point` to the file of the points that failed, by the kernel's own calls: the
// wrappers' would count these opens and writes as the tool's.
void record_fired(const char* point) {
  if (fired_file[0] == '\0') {
    return;
  }
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, fired_file.data(),
                                            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd < 0) {
    return;
  }
  static_cast<void>(::syscall(SYS_write, fd, point, std::strlen(point)));
  static_cast<void>(::syscall(SYS_write, fd, "\n", 1));
  static_cast<void>(::syscall(SYS_close, fd));
}

// Adds a line for a call to the file of the calls, by the kernel's own calls, as record_fired
// does: what it did, the name of `fd`'s file, the offset and the size.
void record_call(const char* what, int fd, std::int64_t offset, std::int64_t size) {
  if (calls_file[0] == '\0') {
    return;
  }
  std::array<char, 64> link{};
  static_cast<void>(std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", fd));
  std::array<char, 4096> target{};
  const long length =
      ::syscall(SYS_readlinkat, AT_FDCWD, link.data(), target.data(), target.size() - 1);
  const char* name = target.data();
  if (length > 0) {
    target[static_cast<std::size_t>(length)] = '\0';
    if (const char* slash = std::strrchr(target.data(), '/')) {
      name = slash + 1;
    }
  }
  std::array<char, 4200> line{};
  const int size_of_line =
      std::snprintf(line.data(), line.size(), "%s %s %lld %lld\n", what, name,
                    static_cast<long long>(offset), static_cast<long long>(size));
  const int out = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, calls_file.data(),
                                             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (out < 0 || size_of_line <= 0) {
    return;
  }
  static_cast<void>(::syscall(SYS_write, out, line.data(), static_cast<std::size_t>(size_of_line)));
  static_cast<void>(::syscall(SYS_close, out));
}

// The name under which `name` is opened: under BLOCKTOOLS_SYSTEM_FILES when it is one of the
// system's files that tell a process's memory.
const char* system_file(const char* name, std::array<char, 8192>& moved) {
  if (system_files[0] == '\0') {
    return name;
  }
  for (const char* prefix :
       {"/proc/self/cgroup", "/proc/meminfo", "/sys/fs/cgroup/", "/proc/sys/fs/"}) {
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) {
      static_cast<void>(
          std::snprintf(moved.data(), moved.size(), "%s%s", system_files.data(), name));
      return moved.data();
    }
  }
  return name;
}

// True when `point` fails now; errno is then set from its failure information.
bool fails(const char* point) {
  if (fiu_fail(point) == 0) {
    return false;
  }
  errno = static_cast<int>(reinterpret_cast<std::intptr_t>(fiu_failinfo()));
  return true;
}

// Waits at the held call until the test lets it go.
void hold_at(const char* call) {
  if (std::strcmp(hold.call.data(), call) != 0 || ++hold.seen != hold.number) {
    return;
  }
  const std::string folder = hold.folder.data();
  const int made = ::open((folder + "/held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (made >= 0) {
    ::close(made);
  }
  while (::access((folder + "/go").c_str(), F_OK) != 0) {
    usleep(1000);
  }
}

// After the call that starves the process, no more memory is to be had.
void starve_after_call(const char* call) {
  if (starve_after[0] == '\0' || std::strcmp(starve_after.data(), call) != 0) {
    return;
  }
  starve_after[0] = '\0';
  for (const char* allocation : {"libc/mm/malloc", "libc/mm/calloc", "libc/mm/realloc"}) {
    // libfiu hands the failure information over as a pointer; the wrappers read errno from it.
    fiu_enable(allocation, 1,
               reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
                   static_cast<std::intptr_t>(ENOMEM)),
               0);
  }
}

void pause_for_test() {
  if (delay_us > 0) {
    usleep(static_cast<useconds_t>(delay_us));
  }
}

}  // namespace

extern "C" {

int fstat(int fd, struct stat* status) {
  static auto* real = next<int(int, struct stat*)>(offset_function("fstat", "fstat64"));
  return fails("blocktools/fstat") ? -1 : real(fd, status);
}

off_t lseek(int fd, off_t offset, int whence) {
  static auto* real = next<off_t(int, off_t, int)>(offset_function("lseek", "lseek64"));
  if (whence == SEEK_DATA) {
    hold_at("seek_data");
  } else if (whence == SEEK_HOLE) {
    hold_at("seek_hole");
  }
  return fails("blocktools/lseek") ? -1 : real(fd, offset, whence);
}

int fallocate(int fd, int mode, off_t offset, off_t size) {
  static auto* real =
      next<int(int, int, off_t, off_t)>(offset_function("fallocate", "fallocate64"));
  return fails("blocktools/fallocate") ? -1 : real(fd, mode, offset, size);
}

ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t size,
                        unsigned int flags) {
  static auto* real =
      next<ssize_t(int, off_t*, int, off_t*, size_t, unsigned int)>("copy_file_range");
  hold_at("copy_file_range");
  pause_for_test();
  if (fails("blocktools/copy_file_range")) {
    return -1;
  }
  if (copy_limit > 0 && size > copy_limit) {
    size = copy_limit;
  }
  const ssize_t copied = real(in, in_offset, out, out_offset, size, flags);
  starve_after_call("copy_file_range");
  return copied;
}

int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags) {
  static auto* real = next<int(int, off_t, off_t, unsigned int)>("sync_file_range");
  hold_at("sync_file_range");
  record_call((flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0 ? "wait-out" : "write-out", fd, offset,
              size);
  return fails("blocktools/sync_file_range") ? -1 : real(fd, offset, size, flags);
}

int posix_fadvise(int fd, off_t offset, off_t size, int advice) {
  static auto* real =
      next<int(int, off_t, off_t, int)>(offset_function("posix_fadvise", "posix_fadvise64"));
  if (advice == POSIX_FADV_DONTNEED) {
    record_call("drop", fd, offset, size);
  }
  return real(fd, offset, size, advice);
}

void* mmap(void* start, size_t size, int protection, int flags, int fd, off_t offset) {
  static auto* real =
      next<void*(void*, size_t, int, int, int, off_t)>(offset_function("mmap", "mmap64"));
  void* mapped = real(start, size, protection, flags, fd, offset);
  if (fd >= 0 && mapped != MAP_FAILED) {
    last_mapping = {static_cast<const char*>(mapped), offset};
  }
  return mapped;
}

int mincore(void* start, size_t size, unsigned char* in_cache) {
  static auto* real = next<int(void*, size_t, unsigned char*)>("mincore");
  if (!cached_told) {
    return real(start, size, in_cache);
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::int64_t first =
      last_mapping.offset + (static_cast<const char*>(start) - last_mapping.start);
  for (std::size_t at = 0; at * page < size; ++at) {
    const std::int64_t offset = first + static_cast<std::int64_t>(at * page);
    in_cache[at] = 0;
    for (std::size_t range = 0; range < cached_count; ++range) {
      if (offset >= cached[range].offset && offset < cached[range].offset + cached[range].size) {
        in_cache[at] = 1;
      }
    }
  }
  return 0;
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static auto* real = next<ssize_t(int, void*, size_t, off_t)>(offset_function("pread", "pread64"));
  hold_at("pread");
  pause_for_test();
  return real(fd, buffer, size, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  static auto* real =
      next<ssize_t(int, const void*, size_t, off_t)>(offset_function("pwrite", "pwrite64"));
  hold_at("pwrite");
  pause_for_test();
  // A write of one byte lengthens a file that a copy ends in a hole of.
  if (size == 1 && fails("blocktools/pwrite_byte")) {
    return -1;
  }
  const ssize_t written = real(fd, buffer, size, offset);
  starve_after_call("pwrite");
  return written;
}

// An open, made through the next wrapper (libfiu's); one that opens a file for writing may
// starve the process.
int open(const char* name, int flags, ...) {
  static auto* real = next<int(const char*, int, ...)>(offset_function("open", "open64"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list rest;
    va_start(rest, flags);
    mode = static_cast<mode_t>(va_arg(rest, int));
    va_end(rest);
  }
  std::array<char, 8192> moved{};
  const int fd = real(system_file(name, moved), flags, mode);
  if ((flags & O_ACCMODE) != O_RDONLY) {
    const int error = errno;
    if (fd >= 0) {
      hold_at("opened_to_write");
      starve_after_call("open_to_write");
    } else if (error == ENOENT) {
      hold_at("missing_to_write");
    }
    errno = error;
  }
  return fd;
}

int ftruncate(int fd, off_t length) {
  static auto* real = next<int(int, off_t)>(offset_function("ftruncate", "ftruncate64"));
  const int result = real(fd, length);
  starve_after_call("ftruncate");
  return result;
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  static auto* real = next<int(int, const char*, int, const char*, int)>("linkat");
  if (fails("blocktools/linkat")) {
    return -1;
  }
  const int linked = real(from_folder, from, to_folder, to, flags);
  if (linked == 0) {
    hold_at("linked");
  }
  return linked;
}

int unlink(const char* name) {
  static auto* real = next<int(const char*)>("unlink");
  hold_at("unlink");
  return real(name);
}

}  // extern "C"
