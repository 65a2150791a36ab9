#include "bytecopy/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace bytecopy {
namespace {

int open_retrying(const std::string& name, int flags, mode_t mode = 0) {
  // A name holding a NUL byte would open another file, the one named by its first part.
  if (name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::variant<FilePair, Fault> open_files(const std::string& source_name,
                                         const std::string& destination_name) {
  FilePair pair;
  pair.source = FileDescriptor(open_retrying(source_name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat source_status {};
  if (!pair.source.is_open() || ::fstat(pair.source.get(), &source_status) != 0 ||
      S_ISDIR(source_status.st_mode)) {
    return Fault::cannot_open;
  }
  pair.destination =
      FileDescriptor(open_retrying(destination_name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY,
                                   S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH));
  struct stat destination_status {};
  if (!pair.destination.is_open() || ::fstat(pair.destination.get(), &destination_status) != 0) {
    return Fault::cannot_create;
  }
  if (source_status.st_dev == destination_status.st_dev &&
      source_status.st_ino == destination_status.st_ino) {
    return Fault::same_file;
  }
  pair.destination_is_regular = S_ISREG(destination_status.st_mode);
  return pair;
}

bool is_positionable(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

}  // namespace bytecopy
