#include "bytecopy/copy.h"

#include <algorithm>
#include <limits>

#include "bytecopy/platform.h"
#include "bytecopy/sparse_copy.h"
#include "bytecopy/transfer.h"

namespace bytecopy {
namespace {

// Reads and drops the first `count` bytes of a source that is read in order.
std::optional<Copied> skip(const Endpoint& from, std::uint64_t count, const Buffer& buffer) {
  while (count > 0) {
    const auto got =
        read_some(from, 0, buffer.data(),
                  static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size())));
    if (!got) {
      return Fault::read_failed;
    }
    if (*got == 0) {
      return CopyEnd::source_ended;
    }
    count -= *got;
  }
  return std::nullopt;
}

}  // namespace

Copied copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count,
                  const Buffer& buffer) {
  if (count == 0U) {
    return CopyEnd::count_reached;
  }
  Progress progress{from.offset, to.offset,
                    count.value_or(std::numeric_limits<std::uint64_t>::max()), count.has_value()};
  if (!from.kind.positionable) {
    if (const auto end = skip(from, progress.in, buffer)) {
      return *end;
    }
  } else {
    platform::advise_sequential(from.fd);
  }
  if (from.kind.regular && to.kind.regular) {
    return copy_sparse(from, to, progress, buffer);
  }
  return buffered_copy(from, to, progress, buffer);
}

Copied copy_and_close(const Endpoint& from, OpenFile& destination, std::uint64_t offset,
                      std::optional<std::uint64_t> count, const Buffer& buffer) {
  const Copied copied = copy_block(from, destination.at(offset), count, buffer);
  if (copied.failed()) {
    discard(destination);
    return copied;
  }
  if (!destination.fd.close()) {
    return Fault::write_failed;
  }
  return copied;
}

}  // namespace bytecopy
