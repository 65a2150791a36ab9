#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "bytecopy/unique_handle.h"
#include "disk.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::cannot_create;
using testing_support::lines::cannot_open;
using testing_support::lines::extract_count;
using testing_support::lines::extract_destination;
using testing_support::lines::extract_offset;
using testing_support::lines::extract_source;
using testing_support::lines::extracting;
using testing_support::lines::extraction_done;
using testing_support::lines::no_value;
using testing_support::lines::read_error;

using testing_support::corvain;
using testing_support::Locale;
using testing_support::Outcome;

using testing_support::lines::corvain_banner;
using testing_support::lines::corvain_prompts;

class Corvain : public testing_support::Scratch {};

struct BlockCase {
  std::string offset;
  std::string count;
  std::string block;
  bool complete;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << "offset '" << c.offset << "' count '" << c.count << "'";
}

class CorvainBlock : public testing_support::Scratch,
                     public ::testing::WithParamInterface<BlockCase> {};

// Every case runs against an existing longer destination, which ends up holding the block
// alone.
TEST_P(CorvainBlock, CopiesCountedBlockFromOffset) {
  const BlockCase& c = GetParam();
  write("source", "0123456789");
  write("block", std::string(40, '#'));
  const Outcome result = run_args(corvain, {"source", "block", c.offset, c.count});
  EXPECT_EQ(result.out, extracting + (c.complete ? extraction_done : ""));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read("block"), c.block);
  EXPECT_EQ(read("source"), "0123456789");
}

const std::vector<BlockCase> block_cases{
    {.offset = "3", .count = "4", .block = "3456", .complete = true},
    {.offset = "3", .count = "0", .block = "", .complete = true},
    {.offset = "10", .count = "0", .block = "", .complete = true},
    {.offset = "10", .count = "1", .block = "", .complete = false},
    {.offset = "11", .count = "5", .block = "", .complete = false},
    {.offset = "4", .count = "6", .block = "456789", .complete = true},
    {.offset = "4", .count = "7", .block = "456789", .complete = false},
    {.offset = "2", .count = "-1", .block = "23456789", .complete = false},
    {.offset = "0", .count = "10", .block = "0123456789", .complete = true},
    {.offset = "+3", .count = "25kb", .block = "3456789", .complete = false},
    {.offset = "3", .count = "2kb", .block = "34", .complete = true},
    {.offset = "0x10", .count = "2", .block = "01", .complete = true},
    {.offset = " 5 ", .count = "2 3", .block = "56", .complete = true},
    {.offset = "0000000000000000000000000000000000000008",
     .count = "1",
     .block = "8",
     .complete = true},
    {.offset = "9223372036854775807", .count = "1", .block = "", .complete = false},
    {.offset = "18446744073709551615", .count = "1", .block = "", .complete = false},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CorvainBlock, ::testing::ValuesIn(block_cases));

// An empty source holds no byte at any offset, up to the largest a file can have and past
// it: the block is empty, and so is the destination.
TEST_F(Corvain, EmptySourceGivesAnEmptyBlockFromAnyOffset) {
  write("source", "");
  const std::vector<std::string> offsets{"0", "5", "9223372036854775800", "9223372036854775807",
                                         "18446744073709551615"};
  for (const std::string& offset : offsets) {
    SCOPED_TRACE("offset " + offset);
    write("block", "keep");
    const Outcome result = run_args(corvain, {"source", "block", offset, "100"});
    EXPECT_EQ(result.out, extracting);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("block"), "");
  }
}

TEST_F(Corvain, AwkwardBytesPassUnchanged) {
  const std::string bytes = testing_support::awkward_bytes();
  write("source", bytes);
  const Outcome result = run_args(corvain, {"source", "block", "0", std::to_string(bytes.size())});
  EXPECT_EQ(result.out, extracting + extraction_done);
  EXPECT_EQ(read("block"), bytes);
}

TEST_F(Corvain, BlockOfSeveralBuffersAtUnalignedOffset) {
  const std::string bytes = testing_support::pattern(3 * 1024 * 1024 + 17, 1);
  write("source", bytes);
  const Outcome result = run_args(corvain, {"source", "block", "4097", "2500001"});
  EXPECT_EQ(result.out, extracting + extraction_done);
  EXPECT_EQ(testing_support::difference(read("block"), bytes.substr(4097, 2500001)), "");
}

TEST_F(Corvain, NamesWithBlanksAndLongNamesAreWhole) {
  const std::string long_name(120, 'n');
  write("my source.bin", "abcdef");
  Outcome result = run_args(corvain, {"  my source.bin ", long_name, "1", "3"});
  EXPECT_EQ(result.out, extracting + extraction_done);
  EXPECT_EQ(read(long_name), "bcd");
  EXPECT_FALSE(exists("my"));
}

// Any name is a name (on Windows the arguments arrive in UTF-16), and a pattern is a name
// too: were "*.txt" expanded, there would be five arguments, and the dialogue.
TEST_F(Corvain, NamesOutsideAsciiAndPatternsAreTakenAsTheyStand) {
  write("\u00f1and\u00fa", "abcdef");
  Outcome result = run_args(corvain, {"\u00f1and\u00fa", "\u0416\u0443\u043a", "2", "2"});
  EXPECT_EQ(result.out, extracting + extraction_done);
  EXPECT_EQ(read("\u0416\u0443\u043a"), "cd");

  write("a.txt", "first");
  write("b.txt", "second");
  result = run_args(corvain, {"*.txt", "block", "0", "1"});
  EXPECT_EQ(result.out, cannot_open);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists("block"));
}

TEST_F(Corvain, OffsetAboveFourGibOnSparseFile) {
  constexpr off_t far = 5000000000;
  {
    const bytecopy::UniqueHandle sparse(::open(path("sparse").c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_TRUE(sparse.is_open());
    ASSERT_EQ(::pwrite(sparse.get(), "HELLO", 5, far), 5);
  }
  // 5000000000 would read from 705032704 if it wrapped at 32 bits.
  const Outcome result = run_args(corvain, {"sparse", "block", "5000000000", "5"});
  EXPECT_EQ(result.out, extracting + extraction_done);
  EXPECT_EQ(read("block"), "HELLO");
}

// A count of 5000000000 that wrapped at 32 bits would extract 705032704 bytes. Windows keeps
// no holes: there the block, 5 GB of it as data, goes through a FIFO (which Wine opens as a
// pipe) to a reader that keeps only its ends.
TEST_F(Corvain, CountAboveFourGibFromSparseFile) {
  using namespace std::string_literals;
  testing_support::write_sparse(path("sparse"), 5000000005, {{0, "HEAD"}, {5000000000, "TAIL!"}});
  if (testing_support::windows_tools) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    struct Stream {
      std::uint64_t size = 0;
      std::uint64_t nonzero = 0;
      std::string head;
      std::string tail;  // the last 5 bytes
    } stream;
    std::thread reader([this, &stream] {
      const bytecopy::UniqueHandle fifo(::open(path("fifo").c_str(), O_RDONLY | O_CLOEXEC));
      std::vector<char> chunk(std::size_t{1} << 20U);
      ssize_t got = 0;
      while (fifo.is_open() && (got = ::read(fifo.get(), chunk.data(), chunk.size())) > 0) {
        const std::string_view bytes(chunk.data(), static_cast<std::size_t>(got));
        stream.size += bytes.size();
        stream.nonzero += static_cast<std::uint64_t>(
            std::count_if(bytes.begin(), bytes.end(), [](char byte) { return byte != '\0'; }));
        if (stream.head.size() < 3) {
          stream.head += bytes.substr(0, 3 - stream.head.size());
        }
        stream.tail += bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 5));
        stream.tail.erase(0, stream.tail.size() - std::min<std::size_t>(stream.tail.size(), 5));
      }
    });
    // Held open for writing by the test too, so that the reader's open returns whatever the
    // run does, and its reading ends once the test lets go after the run.
    bytecopy::UniqueHandle writer(::open(path("fifo").c_str(), O_RDWR | O_CLOEXEC));
    const Outcome result = run_args(corvain, {"sparse", "fifo", "3", "5000000000"});
    static_cast<void>(writer.close());
    reader.join();
    EXPECT_EQ(result.out, extracting + extraction_done);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(stream.size, 5000000000U);
    EXPECT_EQ(stream.head, "D\0\0"s);
    EXPECT_EQ(stream.tail, "\0\0TAI"s);
    EXPECT_EQ(stream.nonzero, 4U);
    return;
  }
  const Outcome result = run_args(corvain, {"sparse", "block", "3", "5000000000"});
  EXPECT_EQ(result.out, extracting + extraction_done);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(std::filesystem::file_size(path("block")), 5000000000U);
  EXPECT_EQ(testing_support::bytes_at(path("block"), 0, 3), "D\0\0"s);
  EXPECT_EQ(testing_support::bytes_at(path("block"), 4999999995, 8), "\0\0TAI"s);
}

TEST_F(Corvain, FailedReadIsReported) {
  // The first page of a process's own memory is never mapped: reading it fails (under Wine
  // too, which shows Linux's root as a drive, and whose process is the tool's). An existing
  // destination is emptied only once the block's first bytes are read, so it keeps its own.
  for (const std::string& old : {std::string(), std::string("PRECIOUS")}) {
    write("block", old);
    const Outcome result = run_args(corvain, {"/proc/self/mem", "block", "0", "16"});
    EXPECT_EQ(result.out, extracting + read_error);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read("block"), old);
  }
  std::filesystem::remove(path("block"));
  EXPECT_EQ(run_args(corvain, {"/proc/self/mem", "block", "0", "16"}).status, 1);
  // Made by the run without a name, which it would have taken with the first bytes.
  EXPECT_EQ(exists("block"), testing_support::portable_tools);
}

TEST_F(Corvain, FifoSourceIsSkippedByReading) {
  SKIP_FOR_WINDOWS_TOOLS("no FIFOs");
  struct FifoCase {
    std::string offset;
    std::string count;
    std::string block;
    std::string out;
  };
  const std::vector<FifoCase> cases{
      {.offset = "3", .count = "4", .block = "3456", .out = extracting + extraction_done},
      {.offset = "8", .count = "-1", .block = "89", .out = extracting},
      {.offset = "20", .count = "1", .block = "", .out = extracting},
  };
  for (const FifoCase& c : cases) {
    SCOPED_TRACE(c.offset);
    std::filesystem::remove(path("fifo"));
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::thread writer([this] {
      const int fd = ::open(path("fifo").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      // The tool may stop reading early; a broken pipe is then fine.
      static_cast<void>(::write(fd, "0123456789", 10));
      ::close(fd);
    });
    const Outcome result = run_args(corvain, {"fifo", "block", c.offset, c.count});
    writer.join();
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("block"), c.block);
  }
}

TEST_F(Corvain, AnswerWithoutValueStopsBeforeAnyFile) {
  write("source", "abc");
  struct MissingCase {
    std::vector<std::string> arguments;
    std::string line;
  };
  const std::vector<MissingCase> cases{
      {.arguments = {"", "block", "0", "1"}, .line = no_value(extract_source)},
      {.arguments = {"source", " \t", "0", "1"}, .line = no_value(extract_destination)},
      {.arguments = {"source", "block", "x", "1"}, .line = no_value(extract_offset)},
      {.arguments = {"source", "block", "0", "-"}, .line = no_value(extract_count)},
      {.arguments = {"source", "block", "0", "18446744073709551616"},
       .line = no_value(extract_count)},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Outcome result = run_args(corvain, c.arguments);
    EXPECT_EQ(result.out, c.line);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(exists("block"));
  }
}

TEST_F(Corvain, DialogueForAnyOtherArgumentCount) {
  write("source", "0123456789");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"x", "y", "1"},
        std::vector<std::string>{"x", "y", "1", "2", "3"}}) {
    const Outcome result = testing_support::run(corvain, {.arguments = arguments,
                                                          .input = "source block 1 1",
                                                          .locale = Locale::utf8,
                                                          .directory = path("")});
    EXPECT_EQ(result.out, corvain_banner + corvain_prompts + extracting + extraction_done);
    EXPECT_EQ(read("block"), "1");
  }
}

TEST_F(Corvain, DialogueEndOfInputOrLeftoverLeavesNoValue) {
  write("source", "0123456789");
  struct DialogueCase {
    std::string input;
    std::string line;
  };
  const std::vector<DialogueCase> cases{
      {.input = "", .line = no_value(extract_source)},
      {.input = "source block", .line = no_value(extract_offset)},
      {.input = "source block 25kb\n", .line = no_value(extract_count)},
      {.input = "source block kb 3", .line = no_value(extract_offset)},
  };
  for (const DialogueCase& c : cases) {
    SCOPED_TRACE(c.input);
    const Outcome result = run_dialogue(corvain, c.input);
    EXPECT_EQ(result.out, corvain_banner + corvain_prompts + c.line);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(exists("block"));
  }
}

// A NUL byte typed inside a name makes it a name of no file: it never opens the file named by
// the part before it.
TEST_F(Corvain, DialogueNameWithANulNamesNoFile) {
  write("sou", "XYZ");
  write("source", "0123456789");
  struct NulCase {
    std::string input;
    std::string line;
  };
  const std::vector<NulCase> cases{
      {.input = std::string("sou\0rce block 0 3\n", 18), .line = cannot_open},
      {.input = std::string("source blo\0ck 0 3\n", 18), .line = cannot_create},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome result = run_dialogue(corvain, c.input);
    EXPECT_EQ(result.out, corvain_banner + corvain_prompts + c.line);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(exists("block"));
    EXPECT_FALSE(exists("blo"));
    EXPECT_EQ(read("sou"), "XYZ");
  }
}

// Past the start of the input a mark's bytes are a name's, read as any other bytes: on
// Windows in the code page of redirected input, without a console the OEM one (437), where
// they are "\u2229\u2557\u2510".
TEST_F(Corvain, ByteOrderMarkPastTheStartBelongsToTheName) {
  write("source", "0123456789");
  struct MarkCase {
    std::string typed;
    std::string name;  // of the block, as the system has it
  };
  const std::vector<MarkCase> cases{
      {.typed = "\xEF\xBB\xBF",
       .name = testing_support::windows_tools ? "\u2229\u2557\u2510" : "\xEF\xBB\xBF"},
      {.typed = "\xEF\xBBx",
       .name = testing_support::windows_tools ? "\u2229\u2557x" : "\xEF\xBBx"},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome result = run_dialogue(corvain, "source " + c.typed + " 2 3");
    EXPECT_EQ(result.out, corvain_banner + corvain_prompts + extracting + extraction_done);
    EXPECT_EQ(read(c.name), "234");
  }
  // Only a whole mark is dropped.
  const Outcome result = run_dialogue(corvain,
                                      "\xEF\xBB"
                                      "block source 2 3");
  EXPECT_EQ(result.out, corvain_banner + corvain_prompts + cannot_open);
  EXPECT_EQ(run_dialogue(corvain, "\xEF\xBB\xBF\xEF\xBB\xBFnone block 2 3").out,
            corvain_banner + corvain_prompts + cannot_open);
}

// A number too long to hold ends the dialogue there, as a name too long does: an endless
// one would be read for ever. The input is read no further than the digit too many.
TEST_F(Corvain, DialogueNumberTooLongEndsTheDialogue) {
  const std::string answers = " 3\n";
  struct LongNumberCase {
    std::string digits;
    std::string left;  // what the next command reads
  };
  const std::vector<LongNumberCase> cases{
      {.digits = std::string(100000, '9'), .left = std::string(100000 - 20, '9')},
      {.digits = std::string(100000, '0'), .left = std::string(100000 - 64, '0')},
      {.digits = "18446744073709551616", .left = ""},
  };
  for (const LongNumberCase& c : cases) {
    SCOPED_TRACE(c.digits.size());
    write("answers", "source block " + c.digits + answers);
    testing_support::Invocation invocation = in_folder(
        {"-c", testing_support::shell_command(corvain) + "; status=$?; cat > left; exit $status"});
    invocation.input_file = path("answers");
    const Outcome result = testing_support::run("/bin/sh", invocation);
    EXPECT_EQ(testing_support::console_text(result.out),
              corvain_banner + corvain_prompts.substr(0, corvain_prompts.find(extract_count)) +
                  no_value(extract_offset));
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(exists("block"));
    EXPECT_EQ(read("left"), c.left + answers);
  }
}

TEST_F(Corvain, DialogueNameLongerThanAnyPathHasNoValue) {
  // The longest path the system takes (4095 bytes; on Windows 32767 UTF-16 units, here one
  // byte each) opens no file here, but it is a name. One more names nothing, and ends the
  // dialogue there: no prompt follows. The input, here a file that the next command reads
  // on, is read no further than the byte too many of a word longer than any name can be in
  // bytes (on Windows three of UTF-8 for each unit); on Windows a word within that many
  // bytes but over the units is read with the blank that ends it.
  constexpr bool windows = testing_support::windows_tools;
  constexpr std::size_t longest = windows ? 32767 : 4095;
  constexpr std::size_t longest_bytes = windows ? 32767 * 3 : 4095;
  const std::string first_prompt = testing_support::lines::prompt(extract_source);
  const std::string no_source = no_value(extract_source);
  const std::string answers = " block 0 1\n";
  struct LongCase {
    std::size_t length;
    std::string out;
    std::string left;
  };
  // Which cases there are depends on the build.
  std::vector<LongCase> cases{LongCase{
      .length = longest, .out = corvain_banner + corvain_prompts + cannot_open, .left = ""}};
  if (windows) {
    for (const std::size_t length : {longest + 1, longest_bytes}) {
      cases.push_back(LongCase{.length = length,
                               .out = corvain_banner + first_prompt + no_source,
                               .left = answers.substr(1)});
    }
  } else {
    cases.push_back(LongCase{
        .length = longest + 1, .out = corvain_banner + first_prompt + no_source, .left = answers});
  }
  cases.push_back(
      LongCase{.length = longest + 100000,
               .out = corvain_banner + first_prompt + no_source,
               .left = std::string(longest + 100000 - longest_bytes - 1, 'n') + answers});
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.length);
    write("answers", std::string(c.length, 'n') + answers);
    testing_support::Invocation invocation = in_folder(
        {"-c", testing_support::shell_command(corvain) + "; status=$?; cat > left; exit $status"});
    invocation.input_file = path("answers");
    const Outcome result = testing_support::run("/bin/sh", invocation);
    EXPECT_EQ(testing_support::console_text(result.out), c.out);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(exists("block"));
    EXPECT_EQ(read("left"), c.left);
  }
}

TEST_F(Corvain, EndlessWordEndsTheDialogueAtOnce) {
  // Read to its end, the word would take all of its bytes in time, and in memory if kept;
  // /dev/zero has no end at all.
  constexpr std::uintmax_t word = std::uintmax_t{64} << 20U;
  write("zeros", "");
  std::filesystem::resize_file(path("zeros"), word);
  for (const std::string& input : {path("zeros"), std::string("/dev/zero")}) {
    SCOPED_TRACE(input);
    testing_support::Invocation invocation = in_folder({});
    invocation.input_file = input;
    const Outcome result = testing_support::run(corvain, invocation);
    EXPECT_EQ(result.out, corvain_banner + testing_support::lines::prompt(extract_source) +
                              no_value(extract_source));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    // Keeping the word would take all of its 64 MiB and more.
    EXPECT_LT(result.peak_memory_kib, 48 * 1024);
  }
}

}  // namespace
