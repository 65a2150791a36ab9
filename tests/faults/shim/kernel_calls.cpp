// What the shim does with files by the kernel's own calls: libfiu's wrappers would count its
// opens, reads and writes as the tool's, and fail them.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "shim/shim.h"

namespace fault_shim {

void append_line(const char* file, std::string_view line) {
  if (file[0] == '\0') {
    return;
  }
  const int fd = static_cast<int>(
      ::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd < 0) {
    return;
  }
  static_cast<void>(::syscall(SYS_write, fd, line.data(), line.size()));
  static_cast<void>(::syscall(SYS_close, fd));
}

std::string_view last_part_of_name(Subject on, std::array<char, 4096>& name) {
  std::string_view whole;
  if (on.name != nullptr) {
    whole = on.name;
  } else if (on.fd >= 0) {
    std::array<char, 64> link{};
    static_cast<void>(std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", on.fd));
    const long length =
        ::syscall(SYS_readlinkat, AT_FDCWD, link.data(), name.data(), name.size() - 1);
    if (length > 0) {
      whole = std::string_view(name.data(), static_cast<std::size_t>(length));
    }
  }
  const std::size_t slash = whole.rfind('/');
  return slash == std::string_view::npos ? whole : whole.substr(slash + 1);
}

}  // namespace fault_shim
