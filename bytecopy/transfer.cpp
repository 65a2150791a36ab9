#include "bytecopy/transfer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "bytecopy/platform.h"

namespace bytecopy {
namespace {

using platform::largest_offset;

// The most a source read at an offset can still give: nothing at the largest offset.
std::uint64_t readable(const Endpoint& from, std::uint64_t position, std::uint64_t wanted) {
  if (!from.kind.positionable) {
    return wanted;
  }
  return position >= largest_offset ? 0 : std::min(wanted, largest_offset - position);
}

// After a real error of the kernel's copy, tells which side failed: the source when a read
// of it fails at the same place.
Copied failed_side(const Endpoint& from, const Progress& progress) {
  char byte = 0;
  return read_some(from, progress.in, &byte, 1) ? Fault::write_failed : Fault::read_failed;
}

}  // namespace

// On a page boundary, where the kernel copies fastest (bench/README.md, "What the
// measurements decided"). Taken from malloc, which says when it has no memory, where a failed
// operator new would end the tool.
Buffer::Buffer() {
  for (const std::size_t size : {buffer_size, std::size_t{64} * 1024}) {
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

std::optional<std::size_t> read_some(const Endpoint& from, std::uint64_t position, char* buffer,
                                     std::size_t size) {
  return from.kind.positionable ? platform::read_at(from.fd, position, buffer, size)
                                : platform::read_next(from.fd, buffer, size);
}

bool write_all(const Endpoint& to, std::uint64_t position, const char* buffer, std::size_t size) {
  while (size > 0) {
    if (to.kind.positionable && position > largest_offset) {
      return false;
    }
    const auto put = to.kind.positionable ? platform::write_at(to.fd, position, buffer, size)
                                          : platform::write_next(to.fd, buffer, size);
    if (!put) {
      return false;
    }
    if (!named(to)) {
      return false;
    }
    const std::size_t written = *put;
    buffer += written;
    size -= written;
    position += written;
  }
  return true;
}

bool named(const Endpoint& to) {
  if (to.naming == nullptr || to.naming->done) {
    return true;
  }
  to.naming->done = platform::name_file(to.fd, to.naming->name);
  return to.naming->done;
}

Copied buffered_copy(const Endpoint& from, const Endpoint& to, Progress& progress,
                     const Buffer& buffer) {
  while (progress.remaining > 0) {
    const std::uint64_t wanted =
        readable(from, progress.in, std::min<std::uint64_t>(progress.remaining, buffer.size()));
    if (wanted == 0) {
      return CopyEnd::source_ended;
    }
    const auto got = read_some(from, progress.in, buffer.data(), static_cast<std::size_t>(wanted));
    if (!got) {
      return Fault::read_failed;
    }
    if (*got == 0) {
      return CopyEnd::source_ended;
    }
    const std::size_t size = *got;
    if (!write_all(to, progress.out, buffer.data(), size)) {
      return Fault::write_failed;
    }
    progress.advance(size);
  }
  return CopyEnd::count_reached;
}

// The kernel's copy where both offsets sit on block boundaries, or where a network file
// system copies on its server: bench/README.md, "What the measurements decided".
KernelCopyChoice::KernelCopyChoice(const Endpoint& from, const Endpoint& to)
    : block_size_(std::max<std::uint64_t>(to.kind.block_size, 1)),
      remote_(platform::copies_on_server(from.fd) || platform::copies_on_server(to.fd)) {}

bool KernelCopyChoice::pays(std::uint64_t in, std::uint64_t out) const {
  return remote_ || (in % block_size_ == 0 && out % block_size_ == 0);
}

std::optional<Copied> kernel_copy(const Endpoint& from, const Endpoint& to, Progress& progress) {
  constexpr std::uint64_t largest_call = std::uint64_t{1} << 30U;
  bool copied_any = false;
  while (progress.remaining > 0) {
    const std::uint64_t wanted = readable(from, std::max(progress.in, progress.out),
                                          std::min(progress.remaining, largest_call));
    if (wanted == 0) {
      return std::nullopt;
    }
    const platform::RangeCopy step =
        platform::copy_range(from.fd, progress.in, to.fd, progress.out, wanted);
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
    progress.advance(step.copied);
    if (!named(to)) {
      return Fault::write_failed;
    }
    copied_any = true;
  }
  return CopyEnd::count_reached;
}

}  // namespace bytecopy
