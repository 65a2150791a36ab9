// The system's files of BLOCKTOOLS_SYSTEM_FILES: those that tell a process's memory
// (/proc/self/cgroup, /proc/meminfo and those under /sys/fs/cgroup) and the kernel's
// protections in sticky folders (those under /proc/sys/fs) are opened under the folder it
// names instead, so that a test shows the run the memory or the protection a case needs.
#include <cstdio>

#include "protocol.h"
#include "shim/shim.h"

namespace fault_shim {
namespace {

std::array<char, 4096> system_files_folder{};

}  // namespace

void set_up_system_files() {
  copy_setting(fault_protocol::variable::system_files, system_files_folder);
}

const char* system_file(const char* name, std::array<char, 8192>& moved) {
  if (system_files_folder[0] == '\0') {
    return name;
  }
  for (const std::string_view prefix :
       {"/proc/self/cgroup", "/proc/meminfo", "/sys/fs/cgroup/", "/proc/sys/fs/"}) {
    if (std::string_view(name).starts_with(prefix)) {
      const int length =
          std::snprintf(moved.data(), moved.size(), "%s%s", system_files_folder.data(), name);
      return length > 0 && static_cast<std::size_t>(length) < moved.size() ? moved.data() : name;
    }
  }
  return name;
}

}  // namespace fault_shim
