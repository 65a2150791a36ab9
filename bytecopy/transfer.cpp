#include "bytecopy/transfer.h"

#include <algorithm>

#include "bytecopy/buffer.h"
#include "bytecopy/file_calls.h"

namespace bytecopy {
namespace {

using platform::largest_offset;

// After a real error of the kernel's copy, tells which side failed: the source when a read
// of it fails at the same place.
Copied failed_side(const Endpoint& from, const Progress& progress) {
  char byte = 0;
  return read_some(from, progress.in, std::span(&byte, 1)) ? Fault::write_failed
                                                           : Fault::read_failed;
}

}  // namespace

Copied buffered_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                     std::span<char> buffer, DropBehind& behind) {
  while (progress.remaining > 0) {
    const std::span<char> wanted = up_to(buffer, progress.remaining);
    behind.reading(progress.in, wanted.size());
    const auto got = read_some(from, progress.in, wanted);
    if (!got) {
      return Fault::read_failed;
    }
    if (*got == 0) {
      return CopyEnd::source_ended;
    }
    if (!write_all(to, progress.out, buffer.first(*got))) {
      return Fault::write_failed;
    }
    progress.advance(*got);
    if (!behind.passed(progress, *got)) {
      return Fault::write_failed;
    }
  }
  return CopyEnd::count_reached;
}

// The kernel's copy where both offsets sit on block boundaries, or where a network file
// system copies on its server: bench/README.md, "What the measurements decided".
KernelCopyChoice::KernelCopyChoice(const Endpoint& from, const Endpoint& to)
    : block_size_(std::max<std::uint64_t>(to.kind.block_size, 1)),
      remote_(copies_on_server(from.handle) || copies_on_server(to.handle)) {}

bool KernelCopyChoice::pays(std::uint64_t in, std::uint64_t out) const {
  return remote_ || (in % block_size_ == 0 && out % block_size_ == 0);
}

std::optional<Copied> kernel_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                                  DropBehind& behind) {
  constexpr std::uint64_t largest_call = std::uint64_t{1} << 30U;
  bool copied_any = false;
  while (progress.remaining > 0) {
    // Neither side's offset passes the largest: both files are regular.
    const std::uint64_t furthest = std::max(progress.in, progress.out);
    const std::uint64_t most = std::min(largest_call, behind.step_from(progress.out));
    const std::uint64_t wanted =
        furthest >= largest_offset
            ? 0
            : std::min({progress.remaining, most, largest_offset - furthest});
    if (wanted == 0) {
      return std::nullopt;
    }
    behind.reading(progress.in, wanted);
    const platform::RangeCopy step =
        copy_range(from.handle, progress.in, to.handle, progress.out, wanted);
    switch (step.end) {
      case platform::RangeCopyEnd::copied:
        break;
      case platform::RangeCopyEnd::declined_at_start:
        if (copied_any) {
          return failed_side(from, progress);
        }
        return std::nullopt;
      case platform::RangeCopyEnd::declined:
        return std::nullopt;
      case platform::RangeCopyEnd::out_of_space:
        return Fault::write_failed;
      case platform::RangeCopyEnd::failed:
        return failed_side(from, progress);
    }
    // At the source's end, or a file whose size the kernel doesn't know (such as those in
    // /proc): the buffered loop tells which.
    if (step.copied == 0) {
      return std::nullopt;
    }
    const Named naming = named(to);
    if (naming == Named::failed) {
      return Fault::write_failed;
    }
    // Copied again, into the file that has the name.
    if (naming == Named::moved) {
      continue;
    }
    progress.advance(step.copied);
    copied_any = true;
    if (!behind.passed(progress, step.copied)) {
      return Fault::write_failed;
    }
  }
  return CopyEnd::count_reached;
}

}  // namespace bytecopy
