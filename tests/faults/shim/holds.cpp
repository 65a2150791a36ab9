// The hold of BLOCKTOOLS_HOLD: the run waits before the call it names until the test lets it
// go, so that the test acts at that moment however fast or busy the machine.
#include <fcntl.h>
#include <unistd.h>

#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

std::array<char, 4096> hold_text{};
fault_protocol::Hold hold{};
long hold_seen = 0;

// `folder`/`leaf` into `name`; false when it doesn't fit.
bool in_hold_folder(std::string_view leaf, std::array<char, 4200>& name) {
  const int length =
      std::snprintf(name.data(), name.size(), "%.*s/%.*s", static_cast<int>(hold.folder.size()),
                    hold.folder.data(), static_cast<int>(leaf.size()), leaf.data());
  return length > 0 && static_cast<std::size_t>(length) < name.size();
}

}  // namespace

void set_up_hold() {
  if (!copy_setting(fault_protocol::variable::hold, hold_text) ||
      !fault_protocol::read_hold(std::string_view(hold_text.data()), hold)) {
    hold = {};
  }
}

void hold_at(std::string_view call) {
  if (hold.call.empty() || hold.call != call || ++hold_seen != hold.number) {
    return;
  }
  std::array<char, 4200> held{};
  std::array<char, 4200> go{};
  if (!in_hold_folder(fault_protocol::held_file, held) ||
      !in_hold_folder(fault_protocol::go_file, go)) {
    return;
  }
  const int made = ::open(held.data(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (made >= 0) {
    ::close(made);
  }
  while (::access(go.data(), F_OK) != 0) {
    ::usleep(1000);
  }
}

}  // namespace fault_shim
