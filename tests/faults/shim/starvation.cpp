// The starvation of BLOCKTOOLS_STARVE_AFTER: from its start, or once a run has made a call
// (its first write, say), every malloc, calloc and realloc fails, through libfiu's points.
#include <fiu-control.h>

#include <cerrno>
#include <cstdint>

#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

std::array<char, 32> starve_after_call{};

void starve() {
  starve_after_call[0] = '\0';
  for (const char* allocation : {"libc/mm/malloc", "libc/mm/calloc", "libc/mm/realloc"}) {
    // libfiu hands the failure information over as a pointer; its wrappers read errno from it.
    fiu_enable(allocation, 1,
               reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
                   static_cast<std::intptr_t>(ENOMEM)),
               0);
  }
}

}  // namespace

void set_up_starvation() {
  if (copy_setting(fault_protocol::variable::starve_after, starve_after_call) &&
      std::string_view(starve_after_call.data()) == fault_protocol::starved_from_start) {
    starve();
  }
}

void starve_after(std::string_view call) {
  if (starve_after_call[0] != '\0' && std::string_view(starve_after_call.data()) == call) {
    starve();
  }
}

}  // namespace fault_shim
