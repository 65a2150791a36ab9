// The byte copy of both tools. Its result is that of copying one byte at a time, the count
// tested before each byte and the source's end after it; the bytes move in blocks through
// one buffer of a fixed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bytecopy/fault.h"
#include "bytecopy/platform.h"

namespace bytecopy {

// The size of the one buffer through which a copy moves bytes that the kernel doesn't
// copy itself.
constexpr std::size_t buffer_size = std::size_t{1024} * 1024;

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

// Copies from `from` to `to` until `count` bytes are copied or the source ends first; with
// no count, until the source ends. A count of 0 reads nothing. Between two regular files
// only the source's data is copied: its holes stay holes past the destination's end and
// over its holes, and become zeros over the data it holds; the kernel copies the data
// itself where that is faster.
CopyEnd copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count);

}  // namespace bytecopy
