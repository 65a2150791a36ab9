#include "bytecopy/buffer.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace bytecopy {

// On a page boundary, where the kernel copies fastest (bench/README.md, "What the
// measurements decided"). Taken from malloc, which says when it has no memory, where a failed
// operator new would end the tool.
Buffer::Buffer() : Buffer(std::nullopt) {}

Buffer::Buffer(std::optional<std::uint64_t> most, std::optional<std::uint64_t> room) {
  constexpr std::size_t fewest = 4 * page;
  const std::uint64_t largest = room ? std::max<std::uint64_t>(*room / 4, fewest) : buffer_size;
  const std::array<std::size_t, 3> sizes{buffer_size, std::size_t{64} * 1024, fewest};
  for (std::size_t at = 0; at < sizes.size(); ++at) {
    const std::size_t size = sizes[at];
    if (most && *most <= page) {
      break;
    }
    // The least that holds the whole block, as a larger one would only take memory.
    if (size > largest || (most && at + 1 < sizes.size() && *most <= sizes[at + 1])) {
      continue;
    }
    taken_.reset(static_cast<char*>(std::malloc(size + page)));
    void* start = taken_.get();
    std::size_t space = size + page;
    if (start != nullptr && std::align(page, size, start, space) != nullptr) {
      bytes_ = static_cast<char*>(start);
      size_ = size;
      return;
    }
  }
  bytes_ = page_.data();
  size_ = page_.size();
}

void Buffer::Release::operator()(char* bytes) const { std::free(bytes); }

}  // namespace bytecopy
