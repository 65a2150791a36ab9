// The C library's functions that the shim wraps: each passes its call on to the next
// definition (libfiu's wrapper where it has one, the C library's otherwise) through the jobs
// that the call takes part in. The shim's own points are for the calls that libfiu doesn't
// wrap, and for ways of failing that it has no point for:
//   blocktools/fstat, blocktools/lseek, blocktools/fallocate, blocktools/copy_file_range
//                              the call fails
//   blocktools/linkat          a link fails; its file is the name it would give
//   blocktools/pwrite_byte     a pwrite of one byte (which lengthens a file that a copy ends
//                              in a hole of) fails
//   blocktools/pwrite_nothing, blocktools/write_nothing
//                              a pwrite or write takes no byte, and gives 0
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>

#include "protocol.h"
#include "shim/shim.h"

namespace {

using fault_shim::CallOn;
using fault_shim::fails;
using fault_shim::hold_at;
using fault_shim::offset_function;
using fault_shim::pause_for_test;
using fault_shim::starve_after;

template <class Function>
Function* next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fstat(int fd, struct stat* status) {
  static auto* real = next<int(int, struct stat*)>(offset_function("fstat", "fstat64"));
  return fails("blocktools/fstat", {.fd = fd}) ? -1 : real(fd, status);
}

off_t lseek(int fd, off_t offset, int whence) {
  static auto* real = next<off_t(int, off_t, int)>(offset_function("lseek", "lseek64"));
  if (whence == SEEK_DATA) {
    hold_at(fault_protocol::seek_data);
  } else if (whence == SEEK_HOLE) {
    hold_at(fault_protocol::seek_hole);
  }
  return fails("blocktools/lseek", {.fd = fd}) ? -1 : real(fd, offset, whence);
}

int fallocate(int fd, int mode, off_t offset, off_t size) {
  static auto* real =
      next<int(int, int, off_t, off_t)>(offset_function("fallocate", "fallocate64"));
  return fails("blocktools/fallocate", {.fd = fd}) ? -1 : real(fd, mode, offset, size);
}

// A kernel copy's file is the one it writes. What it read is recorded for mincore's answers,
// as what pread reads is.
ssize_t copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, size_t size,
                        unsigned int flags) {
  static auto* real =
      next<ssize_t(int, off_t*, int, off_t*, size_t, unsigned int)>("copy_file_range");
  hold_at("copy_file_range");
  pause_for_test();
  if (fails("blocktools/copy_file_range", {.fd = out})) {
    return -1;
  }
  const off_t from = in_offset != nullptr ? *in_offset : 0;
  const ssize_t copied =
      real(in, in_offset, out, out_offset, fault_shim::limited_copy(size), flags);
  if (in_offset != nullptr) {
    fault_shim::read_from(in, from, copied);
  }
  starve_after("copy_file_range");
  return copied;
}

int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags) {
  static auto* real = next<int(int, off_t, off_t, unsigned int)>("sync_file_range");
  hold_at("sync_file_range");
  fault_shim::record_call((flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0 ? fault_protocol::wait_out
                                                                    : fault_protocol::write_out,
                          fd, offset, size);
  const CallOn on({.fd = fd});
  return real(fd, offset, size, flags);
}

int posix_fadvise(int fd, off_t offset, off_t size, int advice) {
  static auto* real =
      next<int(int, off_t, off_t, int)>(offset_function("posix_fadvise", "posix_fadvise64"));
  if (advice == POSIX_FADV_DONTNEED) {
    fault_shim::record_call(fault_protocol::drop, fd, offset, size);
  }
  return real(fd, offset, size, advice);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static auto* real = next<ssize_t(int, void*, size_t)>("read");
  const CallOn on({.fd = fd});
  return real(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static auto* real = next<ssize_t(int, void*, size_t, off_t)>(offset_function("pread", "pread64"));
  hold_at("pread");
  pause_for_test();
  const CallOn on({.fd = fd});
  const ssize_t got = real(fd, buffer, size, offset);
  fault_shim::read_from(fd, offset, got);
  return got;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto* real = next<ssize_t(int, const void*, size_t)>("write");
  if (fails("blocktools/write_nothing", {.fd = fd})) {
    return 0;
  }
  const CallOn on({.fd = fd});
  return real(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  static auto* real =
      next<ssize_t(int, const void*, size_t, off_t)>(offset_function("pwrite", "pwrite64"));
  hold_at("pwrite");
  pause_for_test();
  if (size == 1 && fails("blocktools/pwrite_byte", {.fd = fd})) {
    return -1;
  }
  if (fails("blocktools/pwrite_nothing", {.fd = fd})) {
    return 0;
  }
  ssize_t written = 0;
  {
    const CallOn on({.fd = fd});
    written = real(fd, buffer, size, offset);
  }
  starve_after("pwrite");
  return written;
}

// An open whose file is one of the system's that tell a process's memory may be made under
// the test's folder instead; one that opens a file for writing may be held, or starve the
// process. Its file is the name it opens.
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
  int fd = -1;
  {
    const CallOn on({.name = name});
    fd = real(fault_shim::system_file(name, moved), flags, mode);
  }
  if ((flags & O_ACCMODE) != O_RDONLY) {
    const int error = errno;
    if (fd >= 0) {
      hold_at(fault_protocol::opened_to_write);
      starve_after(fault_protocol::opened_to_write);
    } else if (error == ENOENT) {
      hold_at(fault_protocol::missing_to_write);
    }
    errno = error;
  }
  return fd;
}

// A mapping of a file is recorded, for mincore's answers of BLOCKTOOLS_CACHED.
void* mmap(void* start, size_t size, int protection, int flags, int fd, off_t offset) {
  static auto* real =
      next<void*(void*, size_t, int, int, int, off_t)>(offset_function("mmap", "mmap64"));
  void* mapping = real(start, size, protection, flags, fd, offset);
  if (fd >= 0 && mapping != MAP_FAILED) {
    fault_shim::mapped(mapping, offset, fd);
  }
  return mapping;
}

int mincore(void* start, size_t size, unsigned char* in_cache) {
  static auto* real = next<int(void*, size_t, unsigned char*)>("mincore");
  return fault_shim::tells_cache(start, size, in_cache) ? 0 : real(start, size, in_cache);
}

int close(int fd) {
  static auto* real = next<int(int)>("close");
  const CallOn on({.fd = fd});
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  static auto* real = next<int(int, off_t)>(offset_function("ftruncate", "ftruncate64"));
  int result = 0;
  {
    const CallOn on({.fd = fd});
    result = real(fd, length);
  }
  starve_after("ftruncate");
  return result;
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  static auto* real = next<int(int, const char*, int, const char*, int)>("linkat");
  if (fails("blocktools/linkat", {.name = to})) {
    return -1;
  }
  const int linked = real(from_folder, from, to_folder, to, flags);
  if (linked == 0) {
    hold_at(fault_protocol::linked);
  }
  return linked;
}

int unlink(const char* name) {
  static auto* real = next<int(const char*)>("unlink");
  hold_at("unlink");
  return real(name);
}

}  // extern "C"
