// Insertions killed at spread-out moments: whatever the moment, the target keeps every byte
// outside the block and never gets shorter, and the block holds the start of the new bytes
// followed by the old ones. Each run is held before one of its writes and killed there, so
// every kill lands where the test chose, however fast or busy the machine.
#include <sys/wait.h>

#include <filesystem>

#include "hold.h"
#include "protocol.h"
#include "scratch.h"
#include "sizes.h"

namespace {

using testing_support::mib;

class Killed : public testing_support::Scratch {};

TEST_F(Killed, InsertionKeepsEverythingOutsideTheBlock) {
  SKIP_FOR_ADDRESS_SANITIZER("preloaded wrappers don't mix with the address sanitizer's runtime");
  SKIP_FOR_STATIC_TOOLS("preloaded wrappers need a dynamic loader");
  const std::string source = testing_support::pattern(8 * mib, 52);
  write("source", source);
  struct Path {
    std::size_t offset;  // unaligned: the buffered loop; block-aligned: the kernel's copy
    std::string call;    // the call that moves each part of the block
    int calls;           // how many of them the block takes
    int step;            // every how many of them a run is killed
  };
  // The buffered loop writes the block in parts of one buffer (1 MiB); the kernel's copy,
  // which the portable build lacks, is held to 256 KiB a call.
  const Path buffered{.offset = 5 * mib + 3, .call = "pwrite", .calls = 8, .step = 1};
  const Path at_boundary =
      testing_support::portable_tools
          ? Path{.offset = 2 * mib, .call = "pwrite", .calls = 8, .step = 1}
          : Path{.offset = 2 * mib, .call = "copy_file_range", .calls = 32, .step = 3};
  const std::string held = path("hold");
  int killed_midway = 0;
  int killed_after_a_write = 0;
  for (const Path& p : {buffered, at_boundary}) {
    // No byte of the block equals the old one under it: the bytes written tell how far the
    // copy got.
    std::string target = testing_support::pattern(12 * mib, 51);
    for (std::size_t at = 0; at < source.size() && p.offset + at < target.size(); ++at) {
      if (target[p.offset + at] == source[at]) {
        target[p.offset + at] = static_cast<char>(~source[at]);
      }
    }
    for (int call = 1; call <= p.calls; call += p.step) {
      SCOPED_TRACE("offset " + std::to_string(p.offset) + ", killed before " + p.call + " " +
                   std::to_string(call));
      write("target", target);
      std::filesystem::remove_all(held);
      std::filesystem::create_directory(held);
      const testing_support::Invocation invocation{
          .arguments = {"target", "source", std::to_string(p.offset)},
          .directory = path(""),
          .environment = {FAULT_PRELOAD,
                          fault_protocol::setting(fault_protocol::variable::copy_limit, 262144),
                          testing_support::hold_at(p.call, call, held)}};
      const int pid = testing_support::start(testing_support::tamsel, invocation);
      const testing_support::Killed killed = testing_support::kill_when_held(pid, held);
      ASSERT_TRUE(killed.was_held) << "the run ended before that call";
      ASSERT_TRUE(WIFSIGNALED(killed.status));

      // The target must be exactly the old one with the first `done` bytes of the block
      // written over it, for some `done`: none before the first call, some but not all
      // before a later one.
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
      EXPECT_EQ(done == 0, call == 1) << done << " new bytes";
      EXPECT_LT(done, source.size());
      if (done > 0 && done < source.size()) {
        ++killed_midway;
      }
      killed_after_a_write += call > 1 ? 1 : 0;
    }
  }
  // Every run killed after its first write was killed inside its copy.
  EXPECT_EQ(killed_midway, killed_after_a_write);
  EXPECT_GE(killed_after_a_write, 14);
}

}  // namespace
