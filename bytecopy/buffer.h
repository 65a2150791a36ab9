// The one buffer through which a copy moves the bytes that the kernel doesn't copy itself.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace bytecopy {

// The size of a copy's buffer, when the system has the memory for it.
constexpr std::size_t buffer_size = std::size_t{1024} * 1024;

// The size of the buffer that a copy of a small block takes: one page, held in the buffer
// itself, which takes no memory of the system.
constexpr std::size_t small_buffer_size = 4096;

// The one buffer of a copy, on a page boundary: `buffer_size` bytes, or fewer when the
// system can't give that much memory, or the run may take little more (down to one page,
// which it always has); for a block known to be smaller, the least of its sizes that holds
// it, one page for a block that fits in one. Its bytes stay where they
// are: it is neither copied nor moved.
class Buffer {
 public:
  Buffer();
  // The buffer for a copy that moves at most `most` bytes through it (nothing: a number not
  // known before the copy), in a run that may take `room` bytes more of memory (nothing: as
  // much as it asks for): a quarter of that at most, and never less than four pages.
  explicit Buffer(std::optional<std::uint64_t> most,
                  std::optional<std::uint64_t> room = std::nullopt);
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&&) = delete;
  Buffer& operator=(Buffer&&) = delete;
  ~Buffer() = default;

  std::span<char> bytes() { return {bytes_, size_}; }

 private:
  static constexpr std::size_t page = small_buffer_size;
  struct Release {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char, Release> taken_;
  alignas(page) std::array<char, page> page_{};
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// The first `size` bytes of `buffer`, or all of it when it holds fewer: the most that one
// read or write of a copy moves through it.
inline std::span<char> up_to(std::span<char> buffer, std::uint64_t size) {
  return buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size())));
}

}  // namespace bytecopy
