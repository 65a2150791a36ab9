// The standard streams and signals as a hostile shell hands them over: a pipe whose reader
// leaves, a file size limit, a broken or redirected standard output, a dialogue driven
// over pipes, and standard input that goes on after the answers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "bytecopy/file_descriptor.h"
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
using testing_support::lines::insert_offset;
using testing_support::lines::insert_source;
using testing_support::lines::insert_target;
using testing_support::lines::inserting;
using testing_support::lines::insertion_done;
using testing_support::lines::prompt;
using testing_support::lines::write_error;

using testing_support::corvain;
using testing_support::Invocation;
using testing_support::Outcome;
using testing_support::tamsel;

class Streams : public testing_support::Scratch {};

TEST_F(Streams, FifoWhoseReaderLeavesIsAWriteError) {
  SKIP_FOR_WINDOWS_TOOLS("no FIFOs");
  write("big", testing_support::pattern(1U << 20U, 71));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  std::thread reader([this] {
    const int fd = ::open(path("fifo").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char head[10];
    static_cast<void>(::read(fd, head, sizeof head));
    ::close(fd);
  });
  const Outcome result = run_args(corvain, {"big", "fifo", "0", "-1"});
  reader.join();
  EXPECT_EQ(result.out, extracting + write_error);
  EXPECT_EQ(result.status, 1);
}

// A FIFO whose reader is there but slow: the run waits for it to read, however full the
// FIFO gets, as a write to a pipe does.
TEST_F(Streams, FifoDestinationWaitsForASlowReader) {
  SKIP_FOR_WINDOWS_TOOLS("no FIFOs");
  const std::string big = testing_support::pattern(std::size_t{4} << 20U, 74);
  write("big", big);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // Open before the run, so that the run's own open finds its reader at once.
  bytecopy::FileDescriptor reader(::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.is_open());
  const testing_support::Driven tool =
      testing_support::start_driven(corvain, in_folder({"big", "fifo", "0", "-1"}));
  // Nothing is read until the run has filled the FIFO and waits for its reader.
  pollfd ready{.fd = reader.get(), .events = POLLIN, .revents = 0};
  ASSERT_EQ(::poll(&ready, 1, -1), 1);
  EXPECT_TRUE(testing_support::waits(tool.pid));
  const int flags = ::fcntl(reader.get(), F_GETFL);
  ASSERT_EQ(::fcntl(reader.get(), F_SETFL, flags & ~O_NONBLOCK), 0);
  std::string got;
  char chunk[65536];
  for (ssize_t n = 0; (n = ::read(reader.get(), chunk, sizeof chunk)) > 0;) {
    got.append(chunk, static_cast<std::size_t>(n));
  }
  std::string seen;
  EXPECT_TRUE(testing_support::wait_for(tool.output, extracting, seen)) << seen;
  EXPECT_EQ(testing_support::close_and_wait(tool), 0);
  EXPECT_EQ(testing_support::difference(got, big), "");
}

TEST_F(Streams, FileSizeLimitIsAWriteError) {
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

struct RedirectCase {
  const std::string& program;
  std::vector<std::string> arguments;
};

class StandardOutputsFile : public testing_support::Scratch {
 protected:
  void expect_refused(const RedirectCase& c) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    write("r1000", testing_support::pattern(1000, 73));
    const Outcome result =
        testing_support::run_redirected(c.program, c.arguments, "> res", path(""));
    EXPECT_EQ(result.status, 1);
    // The shell emptied it; it holds the tool's line and nothing else.
    EXPECT_EQ(testing_support::console_text(read("res")), cannot_create);
  }
};

TEST_F(StandardOutputsFile, IsRefusedAsDestinationByItsName) {
  const std::vector<RedirectCase> cases{
      {.program = corvain, .arguments = {"r1000", "res", "0", "1000"}},
      {.program = tamsel, .arguments = {"res", "r1000", "3"}},
  };
  for (const RedirectCase& c : cases) {
    expect_refused(c);
  }
}

TEST_F(StandardOutputsFile, IsRefusedAsDestinationThroughDevStdout) {
  SKIP_FOR_WINDOWS_TOOLS("no /dev/stdout");
  const std::vector<RedirectCase> cases{
      {.program = corvain, .arguments = {"r1000", "/dev/stdout", "0", "1000"}},
      {.program = tamsel, .arguments = {"/dev/stdout", "r1000", "0"}},
  };
  for (const RedirectCase& c : cases) {
    expect_refused(c);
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
    bytecopy::FileDescriptor source;
    if (testing_support::windows_tools) {
      write("fifo", "0123456789");
    } else {
      ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
      source = bytecopy::FileDescriptor(::open(path("fifo").c_str(), O_RDWR | O_CLOEXEC));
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

TEST_F(Streams, StandardInputPipeGoesOnAfterTheAnswers) {
  SKIP_FOR_WINDOWS_TOOLS("no /dev/stdin");
  // The source is what follows the line end that ended the last answer.
  const Outcome piped = run_dialogue(corvain, "/dev/stdin out 0 5\nHELLOWORLD");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(read("out"), "HELLO");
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

// Its lines would be read into the block: appended to the source file, or through the pipe
// itself.
TEST_F(Streams, StandardOutputAsTheSourceIsRefused) {
  write("source", "DATA");
  write("target", "..........");
  const Outcome result =
      testing_support::run_redirected(tamsel, {"target", "source", "0"}, ">> source", path(""));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read("target"), "..........");
  EXPECT_EQ(testing_support::console_text(read("source")), "DATA" + cannot_open);
}

TEST_F(Streams, StandardOutputPipeAsTheSourceIsRefused) {
  SKIP_FOR_WINDOWS_TOOLS("no /dev/stdout");
  const Outcome result = run_args(corvain, {"/dev/stdout", "out", "0", "10"});
  EXPECT_EQ(result.out, cannot_open);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists("out"));
}

TEST_F(Streams, ExistingDestinationIsKeptWhenTheSourceIsStandardOutput) {
  SKIP_FOR_WINDOWS_TOOLS("no /dev/stdout");
  // The refusal comes after the destination is opened, but before it is emptied.
  write("out", "keep");
  const Outcome result = run_args(corvain, {"/dev/stdout", "out", "0", "10"});
  EXPECT_EQ(result.out, cannot_open);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read("out"), "keep");
}

// The lease is given up when the kernel asks for it, as a file server does.
int leased = -1;
void release_lease(int /*signal*/) { static_cast<void>(::fcntl(leased, F_SETLEASE, F_UNLCK)); }

TEST_F(Streams, TargetUnderALeaseIsWaitedFor) {
  SKIP_FOR_WINDOWS_TOOLS("no leases or signals");
  write("source", "xy");
  write("target", "..........");
  bytecopy::FileDescriptor held(::open(path("target").c_str(), O_RDONLY | O_CLOEXEC));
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

TEST_F(Streams, NewTargetIsRemovedWhenItsFirstWriteFails) {
  SKIP_FOR_WINDOWS_TOOLS("no file size limit");
  SKIP_FOR_PORTABLE_TOOLS("no unnamed files, and a file a failed run made stays");
  write("source", "xy");
  Invocation invocation = in_folder({"new", "source", "0"});
  invocation.file_size_limit = 0;
  Outcome result = testing_support::run(tamsel, invocation);
  EXPECT_EQ(result.out, inserting + write_error);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists("new"));

  invocation.arguments = {"source", "new", "0", "2"};
  result = testing_support::run(corvain, invocation);
  EXPECT_EQ(result.out, extracting + write_error);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(exists("new"));
  // Nothing to copy: the empty file is the extraction's result.
  invocation.arguments = {"source", "new", "2", "5"};
  result = testing_support::run(corvain, invocation);
  EXPECT_EQ(result.out, extracting);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(exists("new"));
}

// Under an address-space limit the copy's large buffer may be more than the system gives:
// the run then copies through a smaller one, or, with too little even for its intake, ends
// with its one line before it changes a file. Below the limits tried here the program
// can't even be loaded, which the loader says.
TEST_F(Streams, ShortOfMemoryARunCopiesThroughLessOrEndsWithItsLine) {
  SKIP_FOR_WINDOWS_TOOLS("no address-space limit");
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
