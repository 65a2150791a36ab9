#include "bytecopy/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace bytecopy {
namespace {

constexpr mode_t read_and_write = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// Opens `name`; no descriptor when it can't be opened or its status can't be read.
bool open_file(const std::string& name, int flags, OpenFile& file, struct stat& status) {
  // A name holding a NUL byte would open another file, the one named by its first part.
  if (name.find('\0') != std::string::npos) {
    return false;
  }
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, read_and_write);
  } while (fd < 0 && errno == EINTR);
  file.fd = FileDescriptor(fd);
  if (!file.fd.is_open() || ::fstat(fd, &status) != 0) {
    return false;
  }
  file.kind.regular = S_ISREG(status.st_mode);
  file.kind.positionable = file.kind.regular || S_ISBLK(status.st_mode);
  file.kind.block_size = status.st_blksize > 0 ? static_cast<std::uint64_t>(status.st_blksize) : 1;
  file.kind.size = file.kind.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  return true;
}

}  // namespace

std::variant<FilePair, Fault> open_files(const std::string& source_name,
                                         const std::string& destination_name) {
  FilePair pair;
  struct stat source {};
  if (!open_file(source_name, O_RDONLY, pair.source, source) || S_ISDIR(source.st_mode)) {
    return Fault::cannot_open;
  }
  struct stat destination {};
  if (!open_file(destination_name, O_WRONLY | O_CREAT, pair.destination, destination)) {
    return Fault::cannot_create;
  }
  if (source.st_dev == destination.st_dev && source.st_ino == destination.st_ino) {
    return Fault::same_file;
  }
  return pair;
}

std::variant<CopyEnd, Fault> copy_and_close(const Endpoint& from, OpenFile& destination,
                                            std::uint64_t offset,
                                            std::optional<std::uint64_t> count) {
  const CopyEnd end = copy_block(from, destination.at(offset), count);
  const bool closed = destination.fd.close();
  if (end == CopyEnd::read_failed) {
    return Fault::read_failed;
  }
  if (end == CopyEnd::write_failed || !closed) {
    return Fault::write_failed;
  }
  return end;
}

}  // namespace bytecopy
