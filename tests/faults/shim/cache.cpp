// What mincore tells of the cache with BLOCKTOOLS_CACHED: that a mapped file's pages in the
// ranges of bytes it names are there, and no others, so that a test shows the run which of
// its source's pages another program had read before it.
#include <unistd.h>

#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

std::array<char, 4096> cached_text{};
bool cache_told = false;
std::array<fault_protocol::Range, 8> cached{};
std::size_t cached_count = 0;
// The last mapping of a file: where it starts, and the offset of its first byte in the file.
const char* mapping_start = nullptr;
std::int64_t mapping_offset = 0;

}  // namespace

void set_up_cache() {
  cache_told = copy_setting(fault_protocol::variable::cached, cached_text);
  std::string_view ranges(cached_text.data());
  while (cache_told && !ranges.empty() && cached_count < cached.size()) {
    if (fault_protocol::read_range(ranges, cached[cached_count])) {
      ++cached_count;
    }
  }
}

void mapped(const void* start, std::int64_t offset) {
  mapping_start = static_cast<const char*>(start);
  mapping_offset = offset;
}

bool tells_cache(const void* start, std::size_t size, unsigned char* in_cache) {
  if (!cache_told) {
    return false;
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::int64_t first = mapping_offset + (static_cast<const char*>(start) - mapping_start);
  for (std::size_t at = 0; at * page < size; ++at) {
    const std::int64_t offset = first + static_cast<std::int64_t>(at * page);
    in_cache[at] = 0;
    for (std::size_t range = 0; range < cached_count; ++range) {
      if (offset >= cached[range].offset && offset < cached[range].offset + cached[range].size) {
        in_cache[at] = 1;
      }
    }
  }
  return true;
}

}  // namespace fault_shim
