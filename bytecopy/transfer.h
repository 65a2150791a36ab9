// The two ways a copy moves bytes from one file into another: through one buffer, or by the
// kernel's own copy between regular files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "bytecopy/basics.h"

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

// Reads at most `size` bytes; the number read, 0 at the source's end, nothing on an error.
std::optional<std::size_t> read_some(const Endpoint& from, std::uint64_t position, char* buffer,
                                     std::size_t size);

// Writes all `size` bytes; false on an error. A destination without a name takes it after
// the first bytes are in it.
bool write_all(const Endpoint& to, std::uint64_t position, const char* buffer, std::size_t size);

// Gives a destination without a name its name (Naming), if it has none yet; false when it
// can't be given.
bool named(const Endpoint& to);

// Copies through `buffer` until `progress` has nothing left or the source ends.
Copied buffered_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                     const Buffer& buffer);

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
// left to the buffered loop.
std::optional<Copied> kernel_copy(const Endpoint& from, const Endpoint& to, Progress& progress);

}  // namespace bytecopy
