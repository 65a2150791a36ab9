// The delay of BLOCKTOOLS_DELAY_US before each read, write or kernel copy, which slows a run
// so that another process's changes land inside its copy.
#include <unistd.h>

#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

useconds_t delay_us = 0;

}  // namespace

void set_up_delay() {
  std::array<char, 32> text{};
  if (!copy_setting(fault_protocol::variable::delay_us, text) ||
      !fault_protocol::number_in(std::string_view(text.data()), delay_us)) {
    delay_us = 0;
  }
}

void pause_for_test() {
  if (delay_us > 0) {
    ::usleep(delay_us);
  }
}

}  // namespace fault_shim
