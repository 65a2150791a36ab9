// The standard streams as a hostile shell hands them over: a broken standard output, a pipe
// as standard output and destination, a dialogue driven over pipes, standard input that is
// left non-blocking or goes on after the answers, and standard streams that are closed.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "bytecopy/unique_handle.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::extract_count;
using testing_support::lines::extract_destination;
using testing_support::lines::extract_offset;
using testing_support::lines::extract_source;
using testing_support::lines::extracting;
using testing_support::lines::extraction_done;
using testing_support::lines::insert_offset;
using testing_support::lines::insert_source;
using testing_support::lines::insert_target;
using testing_support::lines::inserting;
using testing_support::lines::insertion_done;
using testing_support::lines::prompt;

using testing_support::corvain;
using testing_support::Invocation;
using testing_support::Outcome;
using testing_support::tamsel;

class Streams : public testing_support::Scratch {};

TEST_F(Streams, BrokenStandardOutputLosesOnlyTheText) {
  write("source", "0123456789");
  struct OutputCase {
    std::string file;
    bool unread;
  };
  const std::vector<OutputCase> cases{
      {.file = "/dev/full", .unread = false},
      {.file = "", .unread = true},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.unread ? "pipe without a reader" : c.file);
    std::filesystem::remove(path("block"));
    Invocation invocation = in_folder({"source", "block", "2", "3"});
    invocation.output_file = c.file;
    invocation.output_unread = c.unread;
    Outcome result = testing_support::run(corvain, invocation);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read("block"), "234");

    invocation.arguments = {"missing", "block", "0", "1"};
    result = testing_support::run(corvain, invocation);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(Streams, PipeAsStandardOutputAndDestination) {
  SKIP_FOR_WINDOWS_TOOLS("no /dev/stdout");
  write("source", "ABCDEFGH");
  // The progress line is written out before the copy's bytes follow it down the pipe.
  const Outcome result = run_args(corvain, {"source", "/dev/stdout", "1", "5"});
  EXPECT_EQ(result.out, extracting + "BCDEF" + extraction_done);
  EXPECT_EQ(result.status, 0);
}

TEST_F(Streams, DialogueOverPipesShowsEachPromptBeforeWaiting) {
  struct Driving {
    const std::string& program;
    std::vector<std::pair<std::string, std::string>> answers;  // each prompt and its answer
    std::string progress;
    std::string completion;
    std::string result;  // the file written
    std::string expected;
  };
  const std::vector<Driving> cases{
      {.program = corvain,
       .answers = {{prompt(extract_source), "fifo\n"},
                   {prompt(extract_destination), "block\n"},
                   {prompt(extract_offset), "2\n"},
                   {prompt(extract_count), "3\n"}},
       .progress = extracting,
       .completion = extraction_done,
       .result = "block",
       .expected = "234"},
      {.program = tamsel,
       .answers = {{prompt(insert_target), "block\n"},
                   {prompt(insert_source), "fifo\n"},
                   {prompt(insert_offset), "1\n"}},
       .progress = inserting,
       .completion = insertion_done,
       .result = "block",
       .expected = "a0123456789"},
  };
  for (const Driving& c : cases) {
    SCOPED_TRACE(c.program);
    std::filesystem::remove(path("fifo"));
    write("block", "abc");
    // A FIFO held open, so that the tool's copy waits for the bytes while the test reads its
    // output; Windows has no FIFOs, and there the source is a file.
    bytecopy::UniqueHandle source;
    if (testing_support::windows_tools) {
      write("fifo", "0123456789");
    } else {
      ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
      source = bytecopy::UniqueHandle(::open(path("fifo").c_str(), O_RDWR | O_CLOEXEC));
      ASSERT_TRUE(source.is_open());
    }
    Invocation invocation = in_folder({});
    const testing_support::Driven tool = testing_support::start_driven(c.program, invocation);
    std::string seen = tool.shown;
    for (const auto& [shown, answer] : c.answers) {
      EXPECT_TRUE(testing_support::wait_for(tool.output, shown, seen)) << seen;
      EXPECT_TRUE(testing_support::send(tool, answer));
    }
    // The progress line is out before the copy waits for the source's bytes.
    EXPECT_TRUE(testing_support::wait_for(tool.output, c.progress, seen)) << seen;
    if (source.is_open()) {
      EXPECT_EQ(::write(source.get(), "0123456789", 10), 10);
      EXPECT_TRUE(source.close());
    }
    EXPECT_TRUE(testing_support::wait_for(tool.output, c.completion, seen)) << seen;
    EXPECT_EQ(testing_support::close_and_wait(tool), 0);
    EXPECT_EQ(read(c.result), c.expected);
  }
}

// Standard input left non-blocking, as a program that ended midway can leave a pipe: the
// dialogue waits for its answers as it does on any other input.
TEST_F(Streams, NonBlockingInputIsWaitedFor) {
  SKIP_FOR_WINDOWS_TOOLS("no non-blocking descriptors");
  write("source", "0123456789");
  Invocation invocation = in_folder({});
  invocation.input_nonblocking = true;
  const testing_support::Driven tool = testing_support::start_driven(corvain, invocation);
  std::string seen = tool.shown;
  EXPECT_TRUE(testing_support::wait_for(tool.output, prompt(extract_source), seen)) << seen;
  // Nothing is there to read: the tool must wait, not take the input for ended.
  EXPECT_TRUE(testing_support::waits(tool.pid)) << seen;
  EXPECT_TRUE(testing_support::send(tool, "source block 2 3\n"));
  EXPECT_TRUE(testing_support::wait_for(tool.output, extraction_done, seen)) << seen;
  EXPECT_EQ(testing_support::close_and_wait(tool), 0);
  EXPECT_EQ(read("block"), "234");
}

// A pipe is read no further than the line end that ended the last answer: what follows is
// the next reader's, a command after the tool, or the source itself where standard input
// has a name (Windows gives it none).
TEST_F(Streams, StandardInputPipeGoesOnAfterTheAnswers) {
  write("source", "0123456789");
  Invocation invocation =
      in_folder({"-c", testing_support::shell_command(corvain) + " && cat > rest"});
  invocation.input = "source block 1 2\nREST";
  const Outcome next = testing_support::run("/bin/sh", invocation);
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(read("block"), "12");
  EXPECT_EQ(read("rest"), "REST");
  if (!testing_support::windows_tools) {
    const Outcome piped = run_dialogue(corvain, "/dev/stdin out 0 5\nHELLOWORLD");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(read("out"), "HELLO");
  }
}

TEST_F(Streams, StandardInputFileGoesOnAfterTheAnswers) {
  // Its offset is left just past the answers, for the next command to read on.
  write("source", "0123456789");
  write("answers", "source block 1 2\nREST");
  Invocation invocation =
      in_folder({"-c", testing_support::shell_command(corvain) + " && cat > rest"});
  invocation.input_file = path("answers");
  const Outcome filed = testing_support::run("/bin/sh", invocation);
  EXPECT_EQ(filed.status, 0);
  EXPECT_EQ(read("block"), "12");
  EXPECT_EQ(read("rest"), "REST");
}

TEST_F(Streams, ClosedStandardStreamsAreNotTakenByTheFiles) {
  SKIP_FOR_WINDOWS_TOOLS("handles are not numbered as descriptors are");
  write("four", "ABCD");
  // Without standard output the source would open as descriptor 1 and be refused as its
  // file; without standard input too, the destination would be descriptor 1 and take the
  // tool's own lines.
  Outcome result = testing_support::run(
      "/bin/sh", in_folder({"-c", testing_support::shell_command(corvain) + " four out 0 -1 >&-"}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read("out"), "ABCD");

  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([this, &received] {
    const int fd = ::open(path("fifo").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char chunk[64];
    for (ssize_t got = 0; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
      received.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
  });
  result = testing_support::run(
      "/bin/sh",
      in_folder({"-c", testing_support::shell_command(corvain) + " four fifo 0 -1 <&- >&-"}));
  reader.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(received, "ABCD");
}

}  // namespace
