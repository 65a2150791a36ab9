#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bytecopy/unique_handle.h"
#include "disk.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::insert_offset;
using testing_support::lines::insert_source;
using testing_support::lines::inserting;
using testing_support::lines::insertion_done;
using testing_support::lines::no_value;

using testing_support::corvain;
using testing_support::Outcome;
using testing_support::tamsel;
using namespace std::string_literals;

using testing_support::lines::tamsel_banner;
using testing_support::lines::tamsel_prompts;

class Tamsel : public testing_support::Scratch {};

struct InsertCase {
  std::optional<std::string> target;  // none: no target before the run
  std::string source;
  std::string offset;
  std::string result;
};

void PrintTo(const InsertCase& c, std::ostream* os) {
  *os << (c.target ? std::to_string(c.target->size()) + "-byte target" : "no target") << ", "
      << c.source.size() << "-byte source at offset '" << c.offset << "'";
}

class TamselBlock : public testing_support::Scratch,
                    public ::testing::WithParamInterface<InsertCase> {};

TEST_P(TamselBlock, WritesSourceOverTargetInPlace) {
  const InsertCase& c = GetParam();
  if (c.target) {
    write("target", *c.target);
  }
  write("source", c.source);
  const Outcome result = run_args(tamsel, {"target", "source", c.offset});
  EXPECT_EQ(result.out, inserting + insertion_done);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read("target"), c.result);
  EXPECT_EQ(read("source"), c.source);
}

const std::vector<InsertCase> insert_cases{
    {.target = "ABCDEFGHIJ", .source = "", .offset = "3", .result = "ABCDEFGHIJ"},
    {.target = "ABCDEFGHIJ", .source = "", .offset = "30", .result = "ABCDEFGHIJ"},
    {.target = std::nullopt, .source = "", .offset = "5", .result = ""},
    {.target = "ABCDEFGHIJ", .source = "xy", .offset = "0", .result = "xyCDEFGHIJ"},
    {.target = "ABCDEFGHIJ", .source = "xy", .offset = "4", .result = "ABCDxyGHIJ"},
    {.target = "ABCDEFGHIJ", .source = "xy", .offset = "10", .result = "ABCDEFGHIJxy"},
    {.target = "ABCDEFGHIJ", .source = "xyz", .offset = "9", .result = "ABCDEFGHIxyz"},
    {.target = "ABCDEFGHIJ", .source = "xy", .offset = "13", .result = "ABCDEFGHIJ\0\0\0xy"s},
    {.target = std::nullopt, .source = "xy", .offset = "2", .result = "\0\0xy"s},
    {.target = "ABCDEFGHIJ", .source = "xy", .offset = "+1kb", .result = "AxyDEFGHIJ"},
    {.target = "ABCDEFGHIJ",
     .source = testing_support::awkward_bytes(),
     .offset = "1",
     .result = "A" + testing_support::awkward_bytes()},
};

INSTANTIATE_TEST_SUITE_P(Arguments, TamselBlock, ::testing::ValuesIn(insert_cases));

TEST_F(Tamsel, OffsetAboveFourGibLeavesHoleAndKeepsStart) {
  write("target", "start");
  write("source", "HELLO");
  const Outcome result = run_args(tamsel, {"target", "source", "5000000000"});
  EXPECT_EQ(result.out, inserting + insertion_done);
  EXPECT_EQ(std::filesystem::file_size(path("target")), 5000000005U);
  const bytecopy::UniqueHandle file(::open(path("target").c_str(), O_RDONLY));
  ASSERT_TRUE(file.is_open());
  std::string head(5, '?');
  std::string tail(8, '?');
  EXPECT_EQ(::pread(file.get(), head.data(), head.size(), 0), 5);
  EXPECT_EQ(::pread(file.get(), tail.data(), tail.size(), 4999999997), 8);
  EXPECT_EQ(head, "start");
  EXPECT_EQ(tail, "\0\0\0HELLO"s);
}

TEST_F(Tamsel, SourceAboveFourGibIsWrittenWhole) {
  SKIP_FOR_WINDOWS_TOOLS("no holes: the target, a file, would take 5 GB of zeros as data");
  write("target", "0123456789");
  testing_support::write_sparse(path("source"), 5000000002, {{0, "AB"}, {5000000000, "YZ"}});
  // A size of 5000000002 that wrapped at 32 bits would write 705032706 bytes.
  const Outcome result = run_args(tamsel, {"target", "source", "3"});
  EXPECT_EQ(result.out, inserting + insertion_done);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(std::filesystem::file_size(path("target")), 5000000005U);
  EXPECT_EQ(testing_support::bytes_at(path("target"), 0, 7), "012AB\0\0"s);
  EXPECT_EQ(testing_support::bytes_at(path("target"), 5000000001, 8), "\0\0YZ"s);
}

TEST_F(Tamsel, AnswerWithoutValueCreatesNoTarget) {
  write("source", "xy");
  EXPECT_EQ(run_args(tamsel, {"target", "source", "abc"}).out, no_value(insert_offset));
  EXPECT_EQ(run_args(tamsel, {"target", "", "0"}).out, no_value(insert_source));
  const Outcome result = run_dialogue(tamsel, "target source");
  EXPECT_EQ(result.out, tamsel_banner + tamsel_prompts + no_value(insert_offset));
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists("target"));
}

TEST_F(Tamsel, RoundTripWithCorvain) {
  const std::string original = testing_support::pattern(700000, 7);
  write("image", original);
  ASSERT_EQ(run_args(corvain, {"image", "block", "123457", "300001"}).status, 0);
  ASSERT_EQ(run_args(tamsel, {"image", "block", "123457"}).status, 0);
  EXPECT_EQ(testing_support::difference(read("image"), original), "");

  std::string block = read("block");
  block.front() = static_cast<char>(~block.front());
  block.back() = static_cast<char>(~block.back());
  write("block", block);
  ASSERT_EQ(run_args(tamsel, {"image", "block", "123457"}).status, 0);
  std::string expected = original;
  expected.replace(123457, block.size(), block);
  EXPECT_EQ(testing_support::difference(read("image"), expected), "");
}

// The lease is given up when the kernel asks for it, as a file server does.
int leased = -1;
void release_lease(int /*signal*/) { static_cast<void>(::fcntl(leased, F_SETLEASE, F_UNLCK)); }

TEST_F(Tamsel, TargetUnderALeaseIsWaitedFor) {
  SKIP_FOR_WINDOWS_TOOLS("no leases or signals");
  write("source", "xy");
  write("target", "..........");
  bytecopy::UniqueHandle held(::open(path("target").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held.is_open());
  leased = held.get();
  struct sigaction on_break {};
  on_break.sa_handler = release_lease;
  on_break.sa_flags = SA_RESTART;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGIO, &on_break, &previous), 0);
  if (::fcntl(held.get(), F_SETLEASE, F_RDLCK) != 0) {
    ::sigaction(SIGIO, &previous, nullptr);
    GTEST_SKIP() << "no lease can be taken here";
  }
  const Outcome result = run_args(tamsel, {"target", "source", "2"});
  ::sigaction(SIGIO, &previous, nullptr);
  EXPECT_EQ(result.out, inserting + insertion_done);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read("target"), "..xy......");
}

}  // namespace
