// The limit of BLOCKTOOLS_COPY_LIMIT on the bytes of one kernel copy, which makes a block
// take several.
#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

std::size_t copy_limit_bytes = 0;

}  // namespace

void set_up_copy_limit() {
  std::array<char, 32> text{};
  if (!copy_setting(fault_protocol::variable::copy_limit, text) ||
      !fault_protocol::number_in(std::string_view(text.data()), copy_limit_bytes)) {
    copy_limit_bytes = 0;
  }
}

std::size_t limited_copy(std::size_t size) {
  return copy_limit_bytes > 0 ? std::min(size, copy_limit_bytes) : size;
}

}  // namespace fault_shim
