// The limits a run can meet: a full disk, a file size limit on what it writes, and an address
// space too small for its buffer.
#include <filesystem>

#include "disk.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::extracting;
using testing_support::lines::inserting;
using testing_support::lines::insertion_done;
using testing_support::lines::write_error;

using testing_support::corvain;
using testing_support::Invocation;
using testing_support::Outcome;
using testing_support::tamsel;

class Limits : public testing_support::Scratch {};

// A write that finds no room ends the run with its line: /dev/full refuses every write, and
// a small disk (a tmpfs, which takes root to mount) fills as the run writes. What was written
// before it filled stays as written. (A new file whose first write fails:
// MadeFile.NewTargetIsRemovedWhenItsFirstWriteFails.)
TEST_F(Limits, FullDiskIsAWriteError) {
  write("source", "abc");
  const std::string big = testing_support::pattern(std::size_t{300} * 1024, 73);
  write("big", big);
  struct FullCase {
    const std::string& program;
    std::vector<std::string> arguments;
    std::string out;
    std::string file;  // on the small disk, left holding the start of `big`
  };
  std::vector<FullCase> cases{
      {.program = corvain,
       .arguments = {"big", "disk/block", "0", "-1"},
       .out = extracting,
       .file = "disk/block"},
      {.program = tamsel,
       .arguments = {"disk/target", "big", "0"},
       .out = inserting,
       .file = "disk/target"},
  };
  const testing_support::SmallDisk disk(path("disk"), std::size_t{256} * 1024);
  if (!disk.mounted()) {
    cases.clear();
  }
  if (!testing_support::windows_tools) {
    cases.push_back({.program = corvain,
                     .arguments = {"source", "/dev/full", "0", "3"},
                     .out = extracting,
                     .file = ""});
    cases.push_back({.program = tamsel,
                     .arguments = {"/dev/full", "source", "0"},
                     .out = inserting,
                     .file = ""});
  }
  if (cases.empty()) {
    GTEST_SKIP() << "no /dev/full, and a small disk can't be mounted here";
  }
  for (const FullCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    if (c.file == "disk/target") {
      write(c.file, std::string(1000, 'k'));
    }
    const Outcome result = run_args(c.program, c.arguments);
    EXPECT_EQ(result.out, c.out + write_error);
    EXPECT_EQ(result.status, 1);
    if (!c.file.empty()) {
      const std::string written = read(c.file);
      EXPECT_GE(written.size(), c.file == "disk/target" ? 1000U : 1U);
      EXPECT_LT(written.size(), big.size());
      EXPECT_EQ(testing_support::difference(written, big.substr(0, written.size())), "");
      std::filesystem::remove(path(c.file));
    }
  }
}

TEST_F(Limits, FileSizeLimitIsAWriteError) {
  SKIP_FOR_WINDOWS_TOOLS("no file size limit");
  constexpr long limit = 100L * 1024;
  const std::string source = testing_support::pattern(std::size_t{200} * 1024, 72);
  write("source", source);
  // Offset 0 lets the kernel copy; offset 3 goes through the buffer.
  for (const std::string offset : {"0", "3"}) {
    SCOPED_TRACE("offset " + offset);
    for (const bool extract : {true, false}) {
      std::filesystem::remove(path("out"));
      Invocation invocation =
          in_folder(extract ? std::vector<std::string>{"source", "out", offset, "-1"}
                            : std::vector<std::string>{"out", "source", offset});
      invocation.file_size_limit = limit;
      const Outcome result = testing_support::run(extract ? corvain : tamsel, invocation);
      EXPECT_EQ(result.out, (extract ? extracting : inserting) + write_error);
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(result.status, 1);
      const std::string out = read("out");
      const std::size_t start = extract ? std::stoul(offset) : 0;
      const std::size_t at = extract ? 0 : std::stoul(offset);
      EXPECT_LE(out.size(), static_cast<std::size_t>(limit));
      ASSERT_GE(out.size(), at);
      EXPECT_EQ(testing_support::difference(out.substr(at), source.substr(start, out.size() - at)),
                "");
    }
  }
}

// Under an address-space limit the copy's large buffer may be more than the system gives:
// the run then copies through a smaller one, or, with too little even for its intake, ends
// with its one line before it changes a file. Below the limits tried here the program
// can't even be loaded, which the loader says.
TEST_F(Limits, ShortOfMemoryARunCopiesThroughLessOrEndsWithItsLine) {
  SKIP_FOR_WINDOWS_TOOLS(
      "no address-space limit: under one that refuses the copy's buffer Wine can't start");
  SKIP_FOR_EMULATED_TOOLS("the limit would bound the emulator, not the tool");
  SKIP_FOR_ADDRESS_SANITIZER("the address sanitizer reserves far more address space");
  const std::string source = testing_support::pattern(3 * 1024 * 1024 + 5, 51);
  write("source", source);
  const std::string target = testing_support::pattern(100, 52);
  int copies = 0;
  for (long kib = 4000; kib <= 12000; kib += 250) {
    SCOPED_TRACE(kib);
    for (const bool extraction : {true, false}) {
      write("block", "keep");
      write("target", target);
      Invocation invocation =
          in_folder(extraction ? std::vector<std::string>{"source", "block", "0", "-1"}
                               : std::vector<std::string>{"target", "source", "7"});
      invocation.memory_limit = kib * 1024;
      const Outcome result = testing_support::run(extraction ? corvain : tamsel, invocation);
      if (result.status == 127 && result.out.empty()) {
        continue;  // not loaded
      }
      EXPECT_EQ(result.err, "");
      if (result.status == 1) {
        EXPECT_EQ(result.out, testing_support::lines::short_of_memory);
        EXPECT_EQ(read("block"), "keep");
        EXPECT_EQ(read("target"), target);
        continue;
      }
      ASSERT_EQ(result.status, 0);
      ++copies;
      if (extraction) {
        EXPECT_EQ(result.out, extracting);
        EXPECT_EQ(testing_support::difference(read("block"), source), "");
      } else {
        EXPECT_EQ(result.out, inserting + insertion_done);
        EXPECT_EQ(testing_support::difference(read("target"), target.substr(0, 7) + source), "");
      }
    }
  }
  EXPECT_GT(copies, 0);
}

}  // namespace
