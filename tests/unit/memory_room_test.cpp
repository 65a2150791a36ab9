// The memory a run may take, read from a system's files under a folder of the test's: each
// way a Linux system tells it, from the machine's available memory to the least room of a
// cgroup and those above it.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bytecopy/platform.h"
#include "folder.h"
#include "sizes.h"

namespace {

using testing_support::mib;

// A system's files, by their names under its root, and what the run may take by them.
struct Told {
  std::string what;
  std::map<std::string, std::string> files;
  std::optional<std::uint64_t> room;
};

void PrintTo(const Told& t, std::ostream* os) { *os << t.what; }

// A machine with `available` bytes available, as /proc/meminfo says it, in kB.
std::pair<std::string, std::string> machine(std::uint64_t available) {
  return {"proc/meminfo",
          "MemTotal:       65536000 kB\nMemFree:         1000 kB\nMemAvailable:   " +
              std::to_string(available / 1024) + " kB\nBuffers:  12 kB\n"};
}

const std::uint64_t plenty = std::uint64_t{64} << 30U;
const std::string v1 = "sys/fs/cgroup/memory/";
const std::string v2 = "sys/fs/cgroup/";
const std::string unlimited = "9223372036854771712\n";

std::string bytes(std::uint64_t size) { return std::to_string(size) + "\n"; }

class MemoryRoom : public testing_support::Folder, public ::testing::WithParamInterface<Told> {};

TEST_P(MemoryRoom, IsTheLeastThatTheSystemsFilesAllow) {
  const Told& t = GetParam();
  for (const auto& [name, text] : t.files) {
    const std::filesystem::path file = folder() / name;
    std::filesystem::create_directories(file.parent_path());
    write(name, text);
  }
  EXPECT_EQ(bytecopy::platform::memory_room(path("")), t.room);
}

INSTANTIATE_TEST_SUITE_P(
    Views, MemoryRoom,
    ::testing::Values(Told{"nothing told", {}, std::nullopt},
                      Told{"the machine alone, in kB", {machine(20 * mib)}, 20 * mib},
                      Told{"version 1: the cgroup's limit less its usage",
                           {machine(plenty),
                            {"proc/self/cgroup", "5:devices:/\n4:memory:/runs/this\n0::/\n"},
                            {v1 + "runs/this/memory.limit_in_bytes", bytes(32 * mib)},
                            {v1 + "runs/this/memory.usage_in_bytes", bytes(10 * mib)}},
                           22 * mib},
                      Told{"version 1, the memory controller listed with another",
                           {machine(plenty),
                            {"proc/self/cgroup", "4:cpu,memory:/runs/this\n0::/\n"},
                            {v1 + "runs/this/memory.limit_in_bytes", bytes(32 * mib)},
                            {v1 + "runs/this/memory.usage_in_bytes", bytes(10 * mib)}},
                           22 * mib},
                      Told{"version 1, the limit on the cgroup above",
                           {machine(plenty),
                            {"proc/self/cgroup", "4:memory:/user.slice/session.scope\n"},
                            {v1 + "user.slice/session.scope/memory.limit_in_bytes", unlimited},
                            {v1 + "user.slice/session.scope/memory.usage_in_bytes", bytes(mib)},
                            {v1 + "user.slice/memory.limit_in_bytes", bytes(32 * mib)},
                            {v1 + "user.slice/memory.usage_in_bytes", bytes(12 * mib)},
                            {v1 + "memory.limit_in_bytes", unlimited}},
                           20 * mib},
                      Told{"version 1, the cgroup mounted as the hierarchy's root",
                           {machine(plenty),
                            {"proc/self/cgroup", "4:memory:/limited\n"},
                            {v1 + "memory.limit_in_bytes", bytes(32 * mib)},
                            {v1 + "memory.usage_in_bytes", bytes(2 * mib)}},
                           30 * mib},
                      Told{"version 1, a cgroup within the one mounted as the hierarchy's root",
                           {machine(plenty),
                            {"proc/self/cgroup", "4:memory:/lxc/box/inner\n"},
                            {v1 + "inner/memory.limit_in_bytes", bytes(16 * mib)},
                            {v1 + "inner/memory.usage_in_bytes", bytes(mib)},
                            {v1 + "memory.limit_in_bytes", bytes(32 * mib)},
                            {v1 + "memory.usage_in_bytes", bytes(2 * mib)}},
                           15 * mib},
                      Told{"version 1, a limit above the mount's root in memory.stat",
                           {machine(plenty),
                            {"proc/self/cgroup", "4:memory:/\n"},
                            {v1 + "memory.limit_in_bytes", unlimited},
                            {v1 + "memory.usage_in_bytes", bytes(4 * mib)},
                            {v1 + "memory.stat", "cache 1\nrss 2\nhierarchical_memory_limit " +
                                                     std::to_string(24 * mib) +
                                                     "\ntotal_cache 3\n"}},
                           20 * mib},
                      Told{"version 1 without a limit: the machine's",
                           {machine(20 * mib),
                            {"proc/self/cgroup", "4:memory:/runs/this\n"},
                            {v1 + "runs/this/memory.limit_in_bytes", unlimited},
                            {v1 + "runs/this/memory.usage_in_bytes", bytes(mib)}},
                           20 * mib},
                      Told{"version 2: memory.max less memory.current",
                           {machine(plenty),
                            {"proc/self/cgroup", "0::/user.slice/run\n"},
                            {v2 + "user.slice/run/memory.max", bytes(24 * mib)},
                            {v2 + "user.slice/run/memory.current", bytes(4 * mib)}},
                           20 * mib},
                      Told{"version 2, memory.high of the cgroup above",
                           {machine(plenty),
                            {"proc/self/cgroup", "0::/user.slice/run\n"},
                            {v2 + "user.slice/run/memory.max", "max\n"},
                            {v2 + "user.slice/run/memory.current", bytes(4 * mib)},
                            {v2 + "user.slice/memory.max", "max\n"},
                            {v2 + "user.slice/memory.high", bytes(16 * mib)},
                            {v2 + "user.slice/memory.current", bytes(6 * mib)}},
                           10 * mib},
                      Told{"version 2, the machine has less than the cgroup",
                           {machine(12 * mib),
                            {"proc/self/cgroup", "0::/run\n"},
                            {v2 + "run/memory.max", bytes(plenty)},
                            {v2 + "run/memory.current", bytes(0)}},
                           12 * mib}));

}  // namespace
