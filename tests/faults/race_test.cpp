// Another process changes a file while a run works on it, or a second run meets the first on
// one name. The run is held at the call where that hurts most, the change is made, and the
// run goes on: only the block may change, and the exit status says what happened.
#include <chrono>
#include <fstream>
#include <future>

#include "disk.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::extracted;
using testing_support::lines::extracting;
using testing_support::lines::inserted;

using testing_support::Outcome;

// Whether the kernel lists a lease that it is breaking for an open that waits on it.
bool lease_being_broken() {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("LEASE") != std::string::npos && line.find("BREAK") != std::string::npos) {
      return true;
    }
  }
  return false;
}

class Race : public testing_support::Scratch {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "preloaded wrappers don't mix with the address sanitizer's runtime";
#endif
    SKIP_FOR_STATIC_TOOLS("preloaded wrappers need a dynamic loader");
    std::filesystem::create_directory(path("hold"));
  }

  // Starts `program`, held before the `number`-th call of `call` (as the shim names it).
  std::future<Outcome> start_held(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& call, int number) const {
    testing_support::Invocation invocation = in_folder(arguments);
    invocation.environment = {FAULT_PRELOAD, "BLOCKTOOLS_HOLD=" + call + ":" +
                                                 std::to_string(number) + ":" + path("hold")};
    return std::async(std::launch::async,
                      [program, invocation] { return testing_support::run(program, invocation); });
  }

  // Waits until the run started by start_held is held; false if it ended or never got there.
  bool held(std::future<Outcome>& run) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!exists("hold/held")) {
      if (run.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready ||
          std::chrono::steady_clock::now() > deadline) {
        return false;
      }
    }
    return true;
  }

  void let_go() const { write("hold/go", ""); }
};

// The source's length when it was opened is no guide to where it ends: cut short while the
// run is held before it looks for its data (first, or after its first extent), the source
// ends the copy at its new end. A run one byte at a time would copy exactly that.
TEST_F(Race, SourceCutShortEndsTheCopyWhereItEndsNow) {
  constexpr std::size_t mib = std::size_t{1024} * 1024;
  struct Cut {
    int seek;            // the look for data that is held
    std::size_t length;  // the source's length from then on
  };
  const std::vector<testing_support::Extent> data{{0, testing_support::pattern(65536, 41)},
                                                  {mib, testing_support::pattern(65536, 42)}};
  const std::string source = testing_support::sparse_bytes(2 * mib, data);
  const std::string target = testing_support::pattern(3 * mib, 43);
  constexpr std::size_t at = 1001;
  for (const Cut cut : {Cut{1, 100}, Cut{2, 300000}}) {
    SCOPED_TRACE(cut.seek);
    for (const bool extraction : {true, false}) {
      std::filesystem::remove_all(path("hold"));
      std::filesystem::create_directory(path("hold"));
      testing_support::write_sparse(path("source"), 2 * mib, data);
      std::filesystem::remove(path("block"));
      write("target", target);
      auto run =
          extraction
              ? start_held(testing_support::corvain,
                           {"source", "block", "0", std::to_string(2 * mib)}, "seek_data", cut.seek)
              : start_held(testing_support::tamsel, {"target", "source", std::to_string(at)},
                           "seek_data", cut.seek);
      ASSERT_TRUE(held(run));
      std::filesystem::resize_file(path("source"), cut.length);
      let_go();
      const Outcome result = run.get();
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 0);
      const std::string copied = source.substr(0, cut.length);
      if (extraction) {
        // Short of its count: no completion line, and nothing past the source's end.
        EXPECT_EQ(result.out, extracting);
        EXPECT_EQ(testing_support::difference(read("block"), copied), "");
      } else {
        EXPECT_EQ(result.out, inserted);
        std::string expected = target;
        expected.replace(at, copied.size(), copied);
        EXPECT_EQ(testing_support::difference(read("target"), expected), "");
      }
    }
  }
}

// A run that fails after creating its destination removes it, and a second run that opens
// the same name meanwhile must not lose its block: the first run is held just before it
// removes the file, the second starts and either finishes or waits on that removal.
TEST_F(Race, FailedRunRemovesNoFileAnotherRunHasOpen) {
  SKIP_FOR_PORTABLE_TOOLS("no leases, and a file a failed run made stays");
  write("source", "0123456789");
  const std::string too_far = "9223372036854775808";  // no file can be positioned there
  struct Second {
    std::string program;
    std::vector<std::string> arguments;
    std::string out;
    std::string block;
  };
  for (const Second& second :
       {Second{testing_support::corvain, {"source", "new", "0", "5"}, extracted, "01234"},
        Second{testing_support::tamsel, {"new", "source", "0"}, inserted, "0123456789"}}) {
    std::filesystem::remove_all(path("hold"));
    std::filesystem::create_directory(path("hold"));
    std::filesystem::remove(path("new"));
    auto first = start_held(testing_support::tamsel, {"new", "source", too_far}, "unlink", 1);
    ASSERT_TRUE(held(first));
    auto run = std::async(std::launch::async, [&] {
      return testing_support::run(second.program, in_folder(second.arguments));
    });
    // The second run's open of "new" is under way once it has finished, or once the
    // kernel is breaking the first run's lease on the file for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           !lease_being_broken()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    }
    let_go();
    const Outcome failed = first.get();
    const Outcome done = run.get();
    EXPECT_EQ(failed.out, "No se puede posicionar el fichero.\n");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "");
    EXPECT_EQ(done.out, second.out);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(read("new"), second.block);
  }
}

}  // namespace
