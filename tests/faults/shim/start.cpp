// The shim's start, before the tool's: libfiu's, then each job's, starvation last, as the
// others may take memory to start.
#include <fiu.h>

#include "shim/shim.h"

namespace fault_shim {
namespace {

__attribute__((constructor)) void set_up() {
  fiu_init(0);
  set_up_points();
  set_up_hold();
  set_up_delay();
  set_up_copy_limit();
  set_up_system_files();
  set_up_call_log();
  set_up_cache();
  set_up_starvation();
}

}  // namespace
}  // namespace fault_shim
