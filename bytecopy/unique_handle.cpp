#include "bytecopy/unique_handle.h"

#include "bytecopy/file_calls.h"

namespace bytecopy {

bool UniqueHandle::close() {
  if (!is_open()) {
    return true;
  }
  // The handle is released even when closing it fails, so it is never closed twice.
  return bytecopy::close(std::exchange(handle_, platform::no_handle()));
}

}  // namespace bytecopy
