// How far a copy has got.
#pragma once

#include <cstdint>

namespace bytecopy {

// The next offsets on both sides and the bytes still wanted.
struct Progress {
  std::uint64_t in = 0;
  std::uint64_t out = 0;
  std::uint64_t remaining = 0;
  bool counted = false;

  void advance(std::uint64_t size) {
    in += size;
    out += size;
    if (counted) {
      remaining -= size;
    }
  }
};

}  // namespace bytecopy
