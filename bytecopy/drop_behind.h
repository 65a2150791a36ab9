// The cache of a block too large for the memory the run may take: a copy through the system's
// cache would fill it with both files' bytes and push out what other programs keep there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bytecopy/handle.h"
#include "bytecopy/progress.h"

namespace bytecopy {

// Gives back the cache of the bytes a copy has moved, window by window, once the copy has
// written more data than it may leave in the cache (the holes it keeps take none): once a
// window is written, its bytes are sent to the disk; once `on_the_way` more are written too,
// the copy waits until the first is on the disk, and then gives the cache of both files' bytes
// in it back. Only the last windows of the destination stay in the cache, on their way to the
// disk. Of the source, only the pages that the copy brought into the cache are given back:
// those that were there before it read them (another program's reads) stay.
class DropBehind {
 public:
  // The bytes of one window.
  static constexpr std::uint64_t window = std::uint64_t{8} << 20U;
  // How many windows sent to the disk, the one written last among them, are on their way
  // there while the copy goes on: four let the disk take them at its own pace (one held the
  // copy to it, window by window, at 1.2 to 1.5 times dd's time).
  static constexpr std::uint64_t on_the_way = 4;
  // How far past its reads the copy looks at which of the source's pages are in the cache:
  // further than the system reads ahead of them, or the pages it read ahead look as if
  // another program had read them, and stay. A file read in order is read ahead by twice its
  // device's read-ahead (16 MiB where that is 8 MiB): a look one window ahead found 89% of a
  // 3 GiB source in the cache already, and the copy kept 980 MiB of it in a cgroup of 1 GiB.
  static constexpr std::uint64_t look_ahead = 8 * window;

  // Keeps the cache as it is: for a block that the memory holds, or between other files than
  // regular ones.
  DropBehind() = default;

  // For the copy from `from`, read from offset `in` on, to `to`, written from offset `out` on:
  // gives the cache back once the copy has written more than `data` bytes of data.
  DropBehind(platform::Handle from, std::uint64_t in, platform::Handle to, std::uint64_t out,
             std::uint64_t data);

  DropBehind(const DropBehind&) = delete;
  DropBehind& operator=(const DropBehind&) = delete;
  DropBehind(DropBehind&&) = delete;
  DropBehind& operator=(DropBehind&&) = delete;
  ~DropBehind() = default;

  // The most bytes that one step of the copy moves from output offset `out` on: up to the end
  // of its window, for a copy that may give its cache back.
  std::uint64_t step_from(std::uint64_t out) const;

  // Before the copy reads the source's `size` bytes from offset `in` on: looks at which of its
  // pages there, and `look_ahead` bytes after them, are not in the cache yet, before the reads
  // and the system's read-ahead bring them in.
  void reading(std::uint64_t in, std::uint64_t size);

  // Gives back the windows that the copy has passed on its way to `progress`, where it wrote
  // `data` bytes of data since it was last told (none over a hole); false when bytes of the
  // destination could not be written to its disk.
  [[nodiscard]] bool passed(const Progress& progress, std::uint64_t data = 0);

  // Sends the rest of the destination's bytes, to `progress`, to the disk without waiting
  // for them, and gives back the cache of all of the source's pages that the copy brought in;
  // false when the system says that bytes of the destination could not be written to its
  // disk.
  [[nodiscard]] bool finish(const Progress& progress);

 private:
  // Records the source's pages from `first` to `end`, as page numbers, as brought in.
  void brought_in(std::uint64_t first, std::uint64_t end);
  // Gives back the cache of the source's pages brought in before offset `end`.
  void give_back_source(std::uint64_t end);

  bool armed_ = false;   // gives the cache back once `data_left_` is written
  bool active_ = false;  // gives it back
  std::uint64_t data_left_ = 0;
  platform::Handle from_ = platform::no_handle();
  platform::Handle to_ = platform::no_handle();
  std::uint64_t shift_ = 0;  // from an output offset to the source's, modulo 2^64
  // The output offsets: where the bytes on their way to the disk start, and where those not
  // yet sent start.
  std::uint64_t sent_ = 0;
  std::uint64_t unsent_ = 0;

  // The source's pages that the copy brought into the cache and has not given back, as runs of
  // page numbers [start, end) in order; pages of a run past the last that fits are not
  // recorded, and stay. The look has got to page `looked_to_`.
  struct Run {
    std::uint64_t start;
    std::uint64_t end;
  };
  static constexpr std::size_t most_runs = 64;
  std::array<Run, most_runs> runs_{};
  std::size_t run_count_ = 0;
  std::uint64_t looked_to_ = 0;
  std::uint64_t page_ = 1;
  bool can_look_ = true;  // the system tells which pages are in the cache
  // One look's answer: a window of the smallest pages.
  std::array<unsigned char, window / 4096> in_cache_{};
};

}  // namespace bytecopy
