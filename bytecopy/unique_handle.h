// Sole ownership of an open file's handle (a file descriptor, or a HANDLE on Windows).
#pragma once

#include <utility>

#include "bytecopy/handle.h"

namespace bytecopy {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(platform::Handle handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, platform::no_handle())) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      static_cast<void>(close());
      handle_ = std::exchange(other.handle_, platform::no_handle());
    }
    return *this;
  }
  ~UniqueHandle() { static_cast<void>(close()); }

  platform::Handle get() const { return handle_; }
  bool is_open() const { return handle_ != platform::no_handle(); }
  // Gives the handle up to the caller, who closes it.
  platform::Handle release() { return std::exchange(handle_, platform::no_handle()); }

  // Closes the handle; false when the close reported an error (for a file written to, the
  // data may not have reached it).
  [[nodiscard]] bool close();

 private:
  platform::Handle handle_ = platform::no_handle();
};

}  // namespace bytecopy
