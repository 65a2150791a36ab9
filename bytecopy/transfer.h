// The two ways a copy moves bytes from one file into another: through one buffer, or by the
// kernel's own copy between regular files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bytecopy/endpoint.h"
#include "bytecopy/outcome.h"

namespace bytecopy {

// How far a copy has got: the next offsets on both sides and the bytes still wanted.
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

class DropBehind;

// Copies through `buffer` until `progress` has nothing left or the source ends; with
// `behind`, giving back the cache of the windows it passes.
Copied buffered_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                     std::span<char> buffer, DropBehind* behind = nullptr);

// Whether the kernel's copy beats the buffered loop between two regular files, for a copy
// that starts at given offsets.
class KernelCopyChoice {
 public:
  KernelCopyChoice(const Endpoint& from, const Endpoint& to);
  bool pays(std::uint64_t in, std::uint64_t out) const;

 private:
  std::uint64_t block_size_;
  bool remote_;
};

// Copies by the system's own copy for as long as it does the job; nullopt when the rest is
// left to the buffered loop. With `behind`, a window at most at a time, giving back the cache
// of each it passes.
std::optional<Copied> kernel_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                                  DropBehind* behind = nullptr);

}  // namespace bytecopy
