// The memory a run may take, as the files of a Linux system tell it: /proc/meminfo for the
// machine, /proc/self/cgroup for the run's memory cgroup, and that cgroup's files, and its
// ancestors', under /sys/fs/cgroup. On a system without them, nothing is known. They are read
// with the plain calls, which the tests' shim can lead to files of their own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bytecopy/platform.h"
#include "bytecopy/platform_posix.h"

namespace bytecopy::platform {

namespace {

// Whether `name` is a folder that can be opened.
bool is_folder(const std::string& name) {
  const int fd = open_retrying(name.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return false;
  }
  static_cast<void>(::close(fd));
  return true;
}

std::optional<std::uint64_t> number_in(const std::string& name) {
  const auto text = system_text(name);
  return text ? leading_number(*text) : std::nullopt;
}

// The number after `key` on the line of `text` that starts with it, past blanks
// ("MemAvailable:   123 kB", "hierarchical_memory_limit 123").
std::optional<std::uint64_t> keyed_number(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    if (line.substr(0, key.size()) == key) {
      const std::string_view rest = line.substr(key.size());
      return leading_number(rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size())));
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return std::nullopt;
}

std::optional<std::uint64_t> least(std::optional<std::uint64_t> one,
                                   std::optional<std::uint64_t> other) {
  if (one && other) {
    return std::min(*one, *other);
  }
  return one ? one : other;
}

// What `limit` allows less `usage`: nothing for no limit, which version 1 shows as the largest
// multiple of a page that a 64-bit counter holds.
std::optional<std::uint64_t> room_under(std::optional<std::uint64_t> limit,
                                        std::optional<std::uint64_t> usage) {
  constexpr std::uint64_t no_limit = std::uint64_t{1} << 62U;
  if (!limit || *limit >= no_limit) {
    return std::nullopt;
  }
  return *limit - std::min(*limit, usage.value_or(*limit));
}

// The run's cgroups: the path of its cgroup in version 1's memory hierarchy, where it has
// one, and in version 2's.
struct CgroupPaths {
  std::optional<std::string> memory;
  std::optional<std::string> unified;
};
CgroupPaths cgroup_paths(std::string_view lines) {
  CgroupPaths paths;
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    // id:controllers:path, the controllers a list separated by commas.
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(std::min(end + 1, lines.size()));
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (second == std::string_view::npos) {
      continue;
    }
    const std::string_view id = line.substr(0, first);
    std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (id == "0" && controllers.empty()) {
      paths.unified = path;
    }
    while (!controllers.empty()) {
      const std::size_t comma = std::min(controllers.find(','), controllers.size());
      if (controllers.substr(0, comma) == "memory") {
        paths.memory = path;
      }
      controllers.remove_prefix(std::min(comma + 1, controllers.size()));
    }
  }
  return paths;
}

// The cgroup's folder in the hierarchy mounted at `mount`: the longest end of its `path` that
// is there. A container without a cgroup namespace of its own has its own cgroup mounted as
// the hierarchy's root, where the path that /proc/self/cgroup names is not.
std::string cgroup_folder(const std::string& mount, std::string_view path) {
  for (;;) {
    while (!path.empty() && path.front() == '/') {
      path.remove_prefix(1);
    }
    if (path.empty()) {
      return mount;
    }
    std::string folder = mount + "/" + std::string(path);
    if (is_folder(folder)) {
      return folder;
    }
    path.remove_prefix(std::min(path.find('/'), path.size()));
  }
}

// The least room over the cgroup whose folder is `folder`, in the hierarchy mounted at
// `mount`, and each of its ancestors there, each given by `room_in`.
template <class RoomIn>
std::optional<std::uint64_t> least_up_to(const std::string& mount, std::string folder,
                                         RoomIn room_in) {
  std::optional<std::uint64_t> room;
  for (;;) {
    room = least(room, room_in(folder + "/"));
    if (folder.size() <= mount.size()) {
      return room;
    }
    folder.resize(folder.rfind('/'));
  }
}

std::optional<std::uint64_t> cgroup_room(const std::string& root) {
  const auto cgroups = system_text(root + "/proc/self/cgroup");
  if (!cgroups) {
    return std::nullopt;
  }
  const CgroupPaths paths = cgroup_paths(*cgroups);
  if (paths.memory) {
    const std::string mount = root + "/sys/fs/cgroup/memory";
    const std::string own = cgroup_folder(mount, *paths.memory);
    // Its memory.stat also gives the least limit of the cgroups above the mount's root.
    const auto stat = system_text(own + "/memory.stat");
    const auto usage = number_in(own + "/memory.usage_in_bytes");
    const auto above =
        room_under(stat ? keyed_number(*stat, "hierarchical_memory_limit") : std::nullopt, usage);
    return least(above, least_up_to(mount, own, [](const std::string& folder) {
                   return room_under(number_in(folder + "memory.limit_in_bytes"),
                                     number_in(folder + "memory.usage_in_bytes"));
                 }));
  }
  if (paths.unified) {
    const std::string mount = root + "/sys/fs/cgroup";
    return least_up_to(mount, cgroup_folder(mount, *paths.unified), [](const std::string& folder) {
      const auto current = number_in(folder + "memory.current");
      return least(room_under(number_in(folder + "memory.max"), current),
                   room_under(number_in(folder + "memory.high"), current));
    });
  }
  return std::nullopt;
}

// MemAvailable: the memory the machine can give without swapping.
std::optional<std::uint64_t> machine_available(const std::string& root) {
  const auto meminfo = system_text(root + "/proc/meminfo");
  const auto kib = meminfo ? keyed_number(*meminfo, "MemAvailable:") : std::nullopt;
  constexpr std::uint64_t kib_size = 1024;
  if (!kib || *kib > UINT64_MAX / kib_size) {
    return kib ? std::optional<std::uint64_t>(UINT64_MAX) : std::nullopt;
  }
  return *kib * kib_size;
}

}  // namespace

std::optional<std::uint64_t> memory_room(const std::string& root) {
  return least(machine_available(root), cgroup_room(root));
}

}  // namespace bytecopy::platform
