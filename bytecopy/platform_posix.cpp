#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bytecopy/platform.h"

namespace bytecopy::platform {
namespace {

constexpr mode_t read_and_write = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// A name holding a NUL byte would open another file, the one named by its first part.
bool openable(const std::string& name) { return name.find('\0') == std::string::npos; }

int open_retrying(const std::string& name, int flags) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, read_and_write);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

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

FileIdentity identity(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), 0, static_cast<std::uint64_t>(status.st_ino)};
}

bool is_fifo(const std::string& name) {
  struct stat status {};
  return ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

FileStatus described(const struct stat& status) {
  FileStatus file;
  file.regular = S_ISREG(status.st_mode);
  file.positionable = file.regular || S_ISBLK(status.st_mode);
  file.directory = S_ISDIR(status.st_mode);
  file.block_size = status.st_blksize > 0 ? static_cast<std::uint64_t>(status.st_blksize) : 1;
  file.size = file.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  file.identity = identity(status);
  return file;
}

}  // namespace

Handle no_handle() { return -1; }

bool close(Handle handle) { return ::close(handle) == 0; }

Handle open_for_reading(const std::string& name) {
  return openable(name) ? open_retrying(name, O_RDONLY) : no_handle();
}

Destination open_for_writing(const std::string& name, bool wait_for_reader) {
  Destination destination;
  if (!openable(name)) {
    return destination;
  }
  int fd = open_at_once(name, O_WRONLY);
  if (fd < 0 && errno == ENOENT) {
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
  if (fd >= 0 && !blocking(fd)) {
    static_cast<void>(::close(fd));
    fd = -1;
  }
  destination.handle = fd;
  return destination;
}

std::optional<FileStatus> status(Handle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) {
    return std::nullopt;
  }
  return described(status);
}

std::optional<FileStatus> status_of(const std::string& name) {
  struct stat status {};
  if (!openable(name) || ::lstat(name.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return described(status);
}

std::optional<FileStatus> standard_output_file() {
  struct stat status {};
  if (::fstat(STDOUT_FILENO, &status) != 0 ||
      !(S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode))) {
    return std::nullopt;
  }
  return described(status);
}

void remove(const std::string& name) { static_cast<void>(::unlink(name.c_str())); }

bool set_length(Handle handle, std::uint64_t length) {
  if (length > largest_offset) {
    return false;
  }
  int result = -1;
  do {
    result = ::ftruncate(handle, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool can_position(Handle handle, std::uint64_t offset) {
  return offset <= largest_offset && ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

}  // namespace bytecopy::platform
