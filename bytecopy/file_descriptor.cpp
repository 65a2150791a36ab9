#include "bytecopy/file_descriptor.h"

#include "bytecopy/file_calls.h"

namespace bytecopy {

bool FileDescriptor::close() {
  if (!is_open()) {
    return true;
  }
  // The handle is released even when closing it fails, so it is never closed twice.
  return bytecopy::close(std::exchange(handle_, platform::no_handle()));
}

}  // namespace bytecopy
