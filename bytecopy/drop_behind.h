// The cache of a block too large for the memory the run may take: a copy through the system's
// cache would fill it with both files' bytes and push out what other programs keep there.
#pragma once

#include <cstdint>

#include "bytecopy/endpoint.h"
#include "bytecopy/transfer.h"

namespace bytecopy {

// Gives back the cache of the bytes a copy has moved, window by window, as it goes: once a
// window is written, its bytes are sent to the disk; once `on_the_way` more are written too,
// the copy waits until the first is on the disk, and then gives the cache of both files'
// bytes in it back. Only the last windows of the destination stay in the cache, on their
// way to the disk.
class DropBehind {
 public:
  // The bytes of one window.
  static constexpr std::uint64_t window = std::uint64_t{8} << 20U;
  // How many windows sent to the disk, the one written last among them, are on their way
  // there while the copy goes on: four let the disk take them at its own pace (one held the
  // copy to it, window by window, at 1.2 to 1.5 times dd's time).
  static constexpr std::uint64_t on_the_way = 4;

  // A copy that keeps the cache as it is: for a block that the memory holds, or between
  // other files than regular ones.
  DropBehind() = default;

  // For the copy from `from` to `to` that starts at `progress`: one that gives the cache back
  // for a block larger than a window and than half the memory the run may take (which
  // leaves room for the cache of the other half, and of both files' next reader), and keeps
  // it otherwise.
  static DropBehind for_block(const Endpoint& from, const Endpoint& to, const Progress& progress);

  // Whether it gives the cache back.
  bool active() const { return active_; }

  // The most bytes that one step of the copy moves from output offset `out` on: up to the
  // end of its window.
  std::uint64_t step_from(std::uint64_t out) const;

  // Gives back the windows that the copy has passed on its way to `progress`; false when
  // bytes of the destination could not be written to its disk.
  [[nodiscard]] bool passed(const Progress& progress);

  // Sends the rest of the destination's bytes, to `progress`, to the disk without waiting
  // for them, and gives back the cache of all of the source's bytes that the copy read;
  // false when the system says that bytes of the destination could not be written to its
  // disk.
  [[nodiscard]] bool finish(const Progress& progress);

 private:
  DropBehind(const Endpoint& from, const Endpoint& to, const Progress& progress);

  bool active_ = false;
  platform::Handle from_ = platform::no_handle();
  platform::Handle to_ = platform::no_handle();
  std::uint64_t first_in_ = 0;
  std::uint64_t first_out_ = 0;
  // The output offsets: where the bytes on their way to the disk start, and where those not
  // yet sent start.
  std::uint64_t sent_ = 0;
  std::uint64_t unsent_ = 0;
};

}  // namespace bytecopy
