// The copy of a block from one open file into another. Its result is that of copying one
// byte at a time, the count tested before each byte and the source's end after it; the
// bytes move in blocks through one buffer of a fixed size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bytecopy/endpoint.h"
#include "bytecopy/outcome.h"

namespace bytecopy {

// Copies from `from` to `to` through `buffer` until `count` bytes are copied or the source
// ends first; with no count, until the source ends. A count of 0 reads nothing. Between two
// regular files only the source's data is copied: its holes stay holes past the
// destination's end and over its holes, and become zeros over the data it holds; the kernel
// copies the data itself where that is faster. Where the source ends is always found by
// reading it or by asking for its length at that moment, so a source that changes during
// the copy ends it as a copy one byte at a time would end. Gives how the copy ended, or the
// read or write that failed.
Copied copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count,
                  std::span<char> buffer);

// copy_block into `to` from its start, in place of all it holds: a regular file is cut to
// nothing once the block's first bytes have been read (as many as the buffer holds), or
// once it is known that the block is empty, so that a source that can't be read leaves the
// destination as it was; any other file is written as it is. A source that can be
// positioned is read again from the block's start; the bytes read from one that can't are
// written first.
Copied copy_block_replacing(const Endpoint& from, const Endpoint& to,
                            std::optional<std::uint64_t> count, std::span<char> buffer);

}  // namespace bytecopy
