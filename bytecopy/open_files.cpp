#include "bytecopy/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace bytecopy {
namespace {

constexpr mode_t read_and_write = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

int open_retrying(const std::string& name, int flags) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, read_and_write);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the status of the file open in `file`; false when it can't be read.
bool describe(OpenFile& file, struct stat& status) {
  if (!file.fd.is_open() || ::fstat(file.fd.get(), &status) != 0) {
    return false;
  }
  file.kind.regular = S_ISREG(status.st_mode);
  file.kind.positionable = file.kind.regular || S_ISBLK(status.st_mode);
  file.kind.block_size = status.st_blksize > 0 ? static_cast<std::uint64_t>(status.st_blksize) : 1;
  file.kind.size = file.kind.regular ? static_cast<std::uint64_t>(status.st_size) : 0;
  return true;
}

// A name holding a NUL byte would open another file, the one named by its first part.
bool openable(const std::string& name) { return name.find('\0') == std::string::npos; }

// Opens the destination without waiting for a FIFO's reader; a missing file is created
// exclusively, so that the run knows it made it. A name that can't be created exclusively
// although nothing was found under it (a dangling symbolic link) is opened as before.
// Gives the descriptor, or -1 with errno set.
int open_destination(const std::string& name, bool& created) {
  constexpr int writing = O_WRONLY | O_NONBLOCK;
  int fd = open_retrying(name, writing);
  if (fd < 0 && errno == ENOENT) {
    fd = open_retrying(name, writing | O_CREAT | O_EXCL);
    created = fd >= 0;
    if (!created && errno == EEXIST) {
      fd = open_retrying(name, writing | O_CREAT);
    }
  }
  return fd;
}

// Writes to the destination wait as writes do; only its opening was not to wait.
bool blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Whether `destination` is the regular file that standard output goes to, where the
// tool's own lines would land on top of the copied bytes.
bool is_standard_output(const struct stat& destination) {
  struct stat out {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && same_file(out, destination);
}

}  // namespace

std::variant<FilePair, Fault> open_files(const std::string& source_name,
                                         const std::string& destination_name, Writing writing) {
  FilePair pair;
  struct stat source {};
  if (!openable(source_name)) {
    return Fault::cannot_open;
  }
  pair.source.fd = FileDescriptor(open_retrying(source_name, O_RDONLY));
  if (!describe(pair.source, source) || S_ISDIR(source.st_mode)) {
    return Fault::cannot_open;
  }
  if (!openable(destination_name)) {
    return Fault::cannot_create;
  }
  OpenFile& target = pair.destination;
  target.fd = FileDescriptor(open_destination(destination_name, target.created));
  if (!target.fd.is_open()) {
    // ENXIO: a FIFO that nobody reads yet.
    if (errno != ENXIO) {
      return Fault::cannot_create;
    }
    if (writing == Writing::at_offset) {
      return Fault::cannot_position;
    }
    target.fd = FileDescriptor(open_retrying(destination_name, O_WRONLY));
  }
  const auto refuse = [&](Fault fault) {
    remove_if_created(target, destination_name);
    return fault;
  };
  struct stat destination {};
  if (!describe(target, destination) || !blocking(target.fd.get())) {
    return refuse(Fault::cannot_create);
  }
  if (same_file(source, destination)) {
    return refuse(Fault::same_file);
  }
  if (is_standard_output(destination)) {
    return refuse(Fault::cannot_create);
  }
  return pair;
}

void remove_if_created(const OpenFile& file, const std::string& name) {
  struct stat opened {};
  struct stat named {};
  if (file.created && ::fstat(file.fd.get(), &opened) == 0 && ::lstat(name.c_str(), &named) == 0 &&
      same_file(opened, named)) {
    // Left in place if that fails: it is empty, and the run reports its own failure.
    static_cast<void>(::unlink(name.c_str()));
  }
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
