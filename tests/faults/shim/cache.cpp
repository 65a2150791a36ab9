// What mincore tells of the cache with BLOCKTOOLS_CACHED: that a mapped file's pages in the
// ranges of bytes it names are there, and no others, so that a test shows the run which of
// its source's pages another program had read before it. With BLOCKTOOLS_READ_AHEAD too, as
// the system's read-ahead brings them in: once the run has read from a file, its pages from
// its start to that many bytes past the furthest byte read are there as well.
#include <unistd.h>

#include <algorithm>

#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

std::array<char, 4096> cached_text{};
bool cache_told = false;
std::array<fault_protocol::Range, 8> cached{};
std::size_t cached_count = 0;
// The last mapping of a file: where it starts, the offset of its first byte in the file, and
// the file's descriptor.
const char* mapping_start = nullptr;
std::int64_t mapping_offset = 0;
int mapping_fd = -1;
// The read-ahead, 0 for none, and where the reads of each of the first descriptors got to.
std::int64_t read_ahead = 0;
std::array<std::int64_t, 64> read_to{};

// Where the system's read-ahead has brought the file open in `fd` to: nowhere before the run
// reads from it.
std::int64_t read_ahead_to(int fd) {
  if (read_ahead <= 0 || fd < 0 || static_cast<std::size_t>(fd) >= read_to.size()) {
    return 0;
  }
  const std::int64_t read = read_to[static_cast<std::size_t>(fd)];
  return read > 0 ? read + read_ahead : 0;
}

}  // namespace

void set_up_cache() {
  cache_told = copy_setting(fault_protocol::variable::cached, cached_text);
  std::string_view ranges(cached_text.data());
  while (cache_told && !ranges.empty() && cached_count < cached.size()) {
    if (fault_protocol::read_range(ranges, cached[cached_count])) {
      ++cached_count;
    }
  }
  std::array<char, 32> ahead{};
  if (!copy_setting(fault_protocol::variable::read_ahead, ahead) ||
      !fault_protocol::number_in(std::string_view(ahead.data()), read_ahead)) {
    read_ahead = 0;
  }
}

void mapped(const void* start, std::int64_t offset, int fd) {
  mapping_start = static_cast<const char*>(start);
  mapping_offset = offset;
  mapping_fd = fd;
}

void read_from(int fd, std::int64_t offset, std::int64_t size) {
  if (fd >= 0 && static_cast<std::size_t>(fd) < read_to.size() && size > 0) {
    read_to[static_cast<std::size_t>(fd)] =
        std::max(read_to[static_cast<std::size_t>(fd)], offset + size);
  }
}

bool tells_cache(const void* start, std::size_t size, unsigned char* in_cache) {
  if (!cache_told) {
    return false;
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::int64_t first = mapping_offset + (static_cast<const char*>(start) - mapping_start);
  const std::int64_t read_end = read_ahead_to(mapping_fd);
  for (std::size_t at = 0; at * page < size; ++at) {
    const std::int64_t offset = first + static_cast<std::int64_t>(at * page);
    in_cache[at] = offset < read_end ? 1 : 0;
    for (std::size_t range = 0; range < cached_count; ++range) {
      if (offset >= cached[range].offset && offset < cached[range].offset + cached[range].size) {
        in_cache[at] = 1;
      }
    }
  }
  return true;
}

}  // namespace fault_shim
