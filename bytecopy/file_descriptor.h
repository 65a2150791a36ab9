// Sole ownership of an open file descriptor.
#pragma once

#include <utility>

namespace bytecopy {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      static_cast<void>(close());
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { static_cast<void>(close()); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

  // Closes the descriptor; false when the close reported an error (for a file written to,
  // the data may not have reached it).
  [[nodiscard]] bool close();

 private:
  int fd_ = -1;
};

}  // namespace bytecopy
