#include "bytecopy/copy.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <memory>

namespace bytecopy {
namespace {

constexpr std::size_t buffer_size = std::size_t{256} * 1024;
constexpr auto largest_offset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Reads at most `size` bytes; the number read, 0 at the source's end, negative on error.
ssize_t read_some(const Endpoint& from, std::uint64_t position, char* buffer, std::size_t size) {
  ssize_t got = -1;
  do {
    got = from.at_offset ? ::pread(from.fd, buffer, size, static_cast<off_t>(position))
                         : ::read(from.fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

bool write_all(const Endpoint& to, std::uint64_t position, const char* buffer, std::size_t size) {
  while (size > 0) {
    if (to.at_offset && position > largest_offset) {
      return false;
    }
    const ssize_t put = to.at_offset ? ::pwrite(to.fd, buffer, size, static_cast<off_t>(position))
                                     : ::write(to.fd, buffer, size);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    const auto written = static_cast<std::size_t>(put);
    buffer += written;
    size -= written;
    position += written;
  }
  return true;
}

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
  const std::unique_ptr<char[]> buffer(new char[buffer_size]);
  if (!from.at_offset) {
    if (const auto end = skip(from, from.offset, buffer.get())) {
      return *end;
    }
  }
  std::uint64_t in = from.offset;
  std::uint64_t out = to.offset;
  std::uint64_t remaining = count.value_or(std::numeric_limits<std::uint64_t>::max());
  while (remaining > 0) {
    std::uint64_t wanted = std::min<std::uint64_t>(remaining, buffer_size);
    if (from.at_offset) {
      // No file reaches past the largest offset, so a source is at its end there.
      wanted = in >= largest_offset ? 0 : std::min(wanted, largest_offset - in);
      if (wanted == 0) {
        return CopyEnd::source_ended;
      }
    }
    const ssize_t got = read_some(from, in, buffer.get(), static_cast<std::size_t>(wanted));
    if (got < 0) {
      return CopyEnd::read_failed;
    }
    if (got == 0) {
      return CopyEnd::source_ended;
    }
    const auto size = static_cast<std::size_t>(got);
    if (!write_all(to, out, buffer.get(), size)) {
      return CopyEnd::write_failed;
    }
    in += size;
    out += size;
    if (count) {
      remaining -= size;
    }
  }
  return CopyEnd::count_reached;
}

std::optional<Fault> fault_of(CopyEnd end, bool destination_closed) {
  switch (end) {
    case CopyEnd::read_failed:
      return Fault::read_failed;
    case CopyEnd::write_failed:
      return Fault::write_failed;
    case CopyEnd::count_reached:
    case CopyEnd::source_ended:
      break;
  }
  if (!destination_closed) {
    return Fault::write_failed;
  }
  return std::nullopt;
}

}  // namespace bytecopy
