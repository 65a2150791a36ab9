// Insertions killed at spread-out moments: whatever the moment, the target keeps every byte
// outside the block and never gets shorter, and the block holds the start of the new bytes
// followed by the old ones.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "scratch.h"

namespace {

class Killed : public testing_support::Scratch {
 protected:
  // How long the tool takes to start and end at once (its source missing) under qemu-user,
  // where starting takes many times longer than a natively built tool's: the kills begin
  // that much later. Nothing for a native build.
  static std::chrono::steady_clock::duration emulated_startup(
      testing_support::Invocation invocation) {
    if (!testing_support::emulated_tools) {
      return {};
    }
    invocation.arguments = {"unused", "missing", "0"};
    const auto begin = std::chrono::steady_clock::now();
    static_cast<void>(testing_support::run(testing_support::tamsel, invocation));
    return std::chrono::steady_clock::now() - begin;
  }
};

TEST_F(Killed, InsertionKeepsEverythingOutsideTheBlock) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "preloaded wrappers don't mix with the address sanitizer's runtime";
#endif
  SKIP_FOR_STATIC_TOOLS("preloaded wrappers need a dynamic loader");
  SKIP_FOR_PORTABLE_TOOLS("the kills are timed to the kernel's copy of a block-aligned run");
  constexpr std::size_t mib = std::size_t{1} << 20U;
  const std::string target = testing_support::pattern(12 * mib, 51);
  const std::string source = testing_support::pattern(8 * mib, 52);
  write("source", source);
  struct Path {
    std::size_t offset;  // unaligned: the buffered loop; block-aligned: the kernel's copy
    std::chrono::microseconds step;
  };
  int killed_midway = 0;
  for (const Path& p : {Path{5 * mib + 3, std::chrono::microseconds(5000)},
                        Path{2 * mib, std::chrono::microseconds(3000)}}) {
    for (int i = 0; i < 24; ++i) {
      SCOPED_TRACE("offset " + std::to_string(p.offset) + ", kill " + std::to_string(i));
      write("target", target);
      // Each read, write and kernel copy (at most 256 KiB) waits 2 ms, so that a run
      // lasts long enough to be cut anywhere.
      const testing_support::Invocation invocation{
          {"target", "source", std::to_string(p.offset)},
          "",
          testing_support::Locale::utf8,
          path(""),
          {FAULT_PRELOAD, "BLOCKTOOLS_DELAY_US=2000", "BLOCKTOOLS_COPY_LIMIT=262144"}};
      const auto startup = emulated_startup(invocation);
      const int pid = testing_support::start(testing_support::tamsel, invocation);
      std::this_thread::sleep_for(startup + p.step * i);
      ::kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);

      // The target must be exactly the old one with the first `done` bytes of the block
      // written over it, for some `done`.
      const std::string after = read("target");
      std::size_t done = 0;
      while (done < source.size() && p.offset + done < after.size() &&
             after[p.offset + done] == source[done]) {
        ++done;
      }
      std::string expected = target;
      expected.resize(std::max(expected.size(), p.offset + done), '\0');
      expected.replace(p.offset, done, source.substr(0, done));
      EXPECT_EQ(testing_support::difference(after, expected), "")
          << "after " << done << " new bytes";
      if (WIFSIGNALED(status) && done > 0 && done < source.size()) {
        ++killed_midway;
      }
    }
  }
  // Most kills must land inside a copy, or the test shows nothing.
  EXPECT_GE(killed_midway, 20);
}

}  // namespace
