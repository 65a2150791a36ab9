// The two ways a copy moves bytes from one file into another: through one buffer, or by the
// kernel's own copy between regular files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bytecopy/drop_behind.h"
#include "bytecopy/endpoint.h"
#include "bytecopy/outcome.h"
#include "bytecopy/progress.h"

namespace bytecopy {

// Copies through `buffer` until `progress` has nothing left or the source ends, telling
// `behind` what it reads and writes.
Copied buffered_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                     std::span<char> buffer, DropBehind& behind);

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

// Copies by the system's own copy for as long as it does the job, as far as `behind` lets one
// step go, telling it what each step copies; nullopt when the rest is left to the buffered
// loop.
std::optional<Copied> kernel_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                                  DropBehind& behind);

}  // namespace bytecopy
