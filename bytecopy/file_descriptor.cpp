#include "bytecopy/file_descriptor.h"

#include <unistd.h>

namespace bytecopy {

bool FileDescriptor::close() {
  if (fd_ < 0) {
    return true;
  }
  // The descriptor is released even when close() fails, so it is never closed twice.
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0;
}

}  // namespace bytecopy
