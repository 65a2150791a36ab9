// The byte copy of both tools. Its result is that of copying one byte at a time, the count
// tested before each byte and the source's end after it; the bytes move in blocks through
// one buffer of a fixed size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "bytecopy/fault.h"
#include "bytecopy/platform.h"

namespace bytecopy {

// The size of the one buffer through which a copy moves bytes that the kernel doesn't
// copy itself.
constexpr std::size_t buffer_size = std::size_t{1024} * 1024;

// The one buffer of a copy, on a page boundary: `buffer_size` bytes, or fewer when the
// system can't give that much memory (down to one page, which it always has). Taken before
// the run changes any file, so that a shortage of memory never stops a copy halfway.
class Buffer {
 public:
  Buffer();
  char* data() const { return bytes_; }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t page = 4096;
  struct Release {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char, Release> taken_;
  alignas(page) mutable std::array<char, page> page_{};
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// One side of a copy. A positionable file is read or written from `offset` on (the position
// of a regular file may move while its data is looked for); any other file is read or
// written in order from its current position, and a source first skips `offset` bytes by
// reading them.
struct Endpoint {
  platform::Handle fd = platform::no_handle();
  std::uint64_t offset = 0;
  FileKind kind;
};

enum class CopyEnd { count_reached, source_ended, read_failed, write_failed };

// Copies from `from` to `to` through `buffer` until `count` bytes are copied or the source
// ends first; with no count, until the source ends. A count of 0 reads nothing. Between two
// regular files only the source's data is copied: its holes stay holes past the
// destination's end and over its holes, and become zeros over the data it holds; the kernel
// copies the data itself where that is faster. Where the source ends is always found by
// reading it or by asking for its length at that moment, so a source that changes during
// the copy ends it as a copy one byte at a time would end.
CopyEnd copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count,
                   const Buffer& buffer);

}  // namespace bytecopy
