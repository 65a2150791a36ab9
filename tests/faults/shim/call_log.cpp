// The call log of BLOCKTOOLS_CALLS: each call that writes a file's bytes out or gives its
// cache back, a line each, so that a test follows what a large block does with the cache.
#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

std::array<char, 4096> calls_file{};

}  // namespace

void set_up_call_log() { copy_setting(fault_protocol::variable::calls, calls_file); }

void record_call(std::string_view what, int fd, std::int64_t offset, std::int64_t size) {
  if (calls_file[0] == '\0') {
    return;
  }
  std::array<char, 4096> name{};
  std::array<char, 4300> line{};
  const std::size_t length = fault_protocol::write_call_line(
      {.what = what, .file = last_part_of_name({.fd = fd}, name), .offset = offset, .size = size},
      line);
  if (length > 0) {
    append_line(calls_file.data(), std::string_view(line.data(), length));
  }
}

}  // namespace fault_shim
