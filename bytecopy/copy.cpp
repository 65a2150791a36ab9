#include "bytecopy/copy.h"

#include <fcntl.h>

#include <algorithm>
#include <limits>

#include "bytecopy/sparse_copy.h"
#include "bytecopy/transfer.h"

namespace bytecopy {
namespace {

// Reads and drops the first `count` bytes of a source that is read in order.
std::optional<CopyEnd> skip(const Endpoint& from, std::uint64_t count, char* buffer) {
  while (count > 0) {
    const ssize_t got = read_some(from, 0, buffer, std::min<std::uint64_t>(count, buffer_size));
    if (got < 0) {
      return CopyEnd::read_failed;
    }
    if (got == 0) {
      return CopyEnd::source_ended;
    }
    count -= static_cast<std::uint64_t>(got);
  }
  return std::nullopt;
}

}  // namespace

CopyEnd copy_block(const Endpoint& from, const Endpoint& to, std::optional<std::uint64_t> count) {
  if (count == 0U) {
    return CopyEnd::count_reached;
  }
  Progress progress{from.offset, to.offset,
                    count.value_or(std::numeric_limits<std::uint64_t>::max()), count.has_value()};
  const Buffer buffer;
  if (!from.kind.positionable) {
    if (const auto end = skip(from, progress.in, buffer.data())) {
      return *end;
    }
  } else {
    static_cast<void>(::posix_fadvise(from.fd, 0, 0, POSIX_FADV_SEQUENTIAL));
  }
  if (from.kind.regular && to.kind.regular) {
    return copy_sparse(from, to, progress, buffer);
  }
  return buffered_copy(from, to, progress, buffer);
}

}  // namespace bytecopy
