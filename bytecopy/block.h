// The copy of a block from one open file into another.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bytecopy/drop_behind.h"
#include "bytecopy/endpoint.h"
#include "bytecopy/outcome.h"

namespace bytecopy {

// Copies from `from` to `to` through `buffer` until `count` bytes are copied or the source
// ends first; with no count, until the source ends. Gives how the copy ended, or the read or
// write that failed. A count of 0 reads nothing. The result is that of copying one byte at
// a time, the count tested before each byte and the source's end after it, also for a
// source that changes during the copy. Between two regular files the source's holes stay
// holes past the destination's end and over its holes, and become zeros over the data it
// holds. `behind` is told what the copy reads and writes, and gives back their cache as it
// was made to.
Copied copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count,
                  std::span<char> buffer, DropBehind& behind);

// copy_block into `to` from its start, in place of all it holds: a regular file ends up
// holding the block alone, and any other file is written as it is. A source that can't be
// read leaves the destination as it was.
Copied copy_block_replacing(const Endpoint& from, const Endpoint& to,
                            std::optional<std::uint64_t> count, std::span<char> buffer,
                            DropBehind& behind);

}  // namespace bytecopy
