// The refusals of a run's two files, made before a byte is copied (prepare, bytecopy/copy.h),
// in the order that copy.h lists them, each by both tools where both can meet it: the run
// ends with its one line and status 1, and every file keeps its bytes.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "bytecopy/unique_handle.h"
#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::cannot_create;
using testing_support::lines::cannot_open;
using testing_support::lines::cannot_position;
using testing_support::lines::same_file;

using testing_support::corvain;
using testing_support::Outcome;
using testing_support::tamsel;

// What a row makes in the folder, beside the scene that every row has.
enum class Made {
  nothing,
  fifo,              // "fifo", which no reader has open
  fifo_with_reader,  // "fifo", open for reading before the run
  socket,            // "socket", a Unix socket bound to that name
};

struct Refusal {
  std::string what;  // the refusal, as copy.h says it
  const std::string& program;
  std::vector<std::string> arguments;
  std::string line;
  // Standard output sent by the shell into a file of the folder ("> name" or ">> name"),
  // which then holds what it held and the line; none: standard output is a pipe.
  std::string redirection = "";
  Made made = Made::nothing;
  std::vector<std::string> absent = {};  // names under which the run leaves no file
  bool posix_only = false;               // needs FIFOs, sockets or /dev/stdout, which Windows lacks
};

void PrintTo(const Refusal& r, std::ostream* os) {
  *os << r.what << ": " << (&r.program == &corvain ? "corvain" : "tamsel");
  for (const std::string& argument : r.arguments) {
    *os << " '" << argument << "'";
  }
  *os << (r.redirection.empty() ? "" : " " + r.redirection)
      << (r.made == Made::fifo_with_reader ? ", the FIFO read" : "");
}

// The files of every row: their names and what they hold.
const std::vector<std::pair<std::string, std::string>> scene{
    {"source", "precious"},
    {"block", "keep"},
};

class Prepare : public testing_support::Scratch, public ::testing::WithParamInterface<Refusal> {
 protected:
  void SetUp() override {
    for (const auto& [name, bytes] : scene) {
      write(name, bytes);
    }
    // Other names of "source", and a folder.
    std::filesystem::create_hard_link(path("source"), path("hard"));
    std::filesystem::create_symlink("source", path("soft"));
    std::filesystem::create_directory(path("folder"));
  }

  // Runs the row's refused run, and sees that every file is as it was.
  void expect_refused(const Refusal& r);
};

// The rows that need what only POSIX systems have, which the Windows tools skip as one test.
class PosixPrepare : public Prepare {};

void Prepare::expect_refused(const Refusal& r) {
  bytecopy::UniqueHandle reader;
  bytecopy::UniqueHandle socket;
  if (r.made == Made::fifo || r.made == Made::fifo_with_reader) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  }
  if (r.made == Made::fifo_with_reader) {
    reader = bytecopy::UniqueHandle(::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.is_open());
  }
  if (r.made == Made::socket) {
    socket = bytecopy::UniqueHandle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path("socket");
    ASSERT_LT(name.size(), sizeof address.sun_path);
    name.copy(address.sun_path, name.size());
    ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }

  std::string output_file;
  const Outcome result =
      r.redirection.empty()
          ? run_args(r.program, r.arguments)
          : testing_support::run_redirected(r.program, r.arguments, r.redirection, path(""));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  if (r.redirection.empty()) {
    EXPECT_EQ(result.out, r.line);
  } else {
    // The shell emptied the file or appends to it; it holds the tool's line and nothing else.
    output_file = r.redirection.substr(r.redirection.find(' ') + 1);
    std::string held;
    for (const auto& [name, bytes] : scene) {
      held += r.redirection.starts_with(">>") && name == output_file ? bytes : "";
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(testing_support::console_text(read(output_file)), held + r.line);
  }
  for (const auto& [name, bytes] : scene) {
    if (name != output_file) {
      EXPECT_EQ(read(name), bytes) << name;
    }
  }
  for (const std::string& name : r.absent) {
    EXPECT_FALSE(exists(name)) << name;
  }
  if (r.made == Made::fifo_with_reader) {
    // No byte was written, and a writer that came and went would have ended the reader's
    // stream.
    char byte = 0;
    EXPECT_LE(::read(reader.get(), &byte, 1), 0);
    pollfd waiting{.fd = reader.get(), .events = POLLIN, .revents = 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "events " << waiting.revents;
    const bytecopy::UniqueHandle writer(::open(path("fifo").c_str(), O_WRONLY));
    ASSERT_EQ(::write(writer.get(), "X", 1), 1);
    char got = 0;
    EXPECT_EQ(::read(reader.get(), &got, 1), 1);
    EXPECT_EQ(got, 'X');
  }
}

const std::string unopenable_source = "a source that can't be opened, or is a folder";
const std::string standard_output_source = "a source that is standard output's file or pipe";
const std::string fifo_at_offset = "a FIFO to be written at an offset";
const std::string uncreatable_destination = "a destination that can't be opened or created";
const std::string both_the_same = "both names leading to the same file";
const std::string standard_output_destination = "a destination that is standard output's file";
const std::string unpositionable_destination = "a destination that can't be written at the offset";

const std::vector<Refusal> refusals{
    {.what = unopenable_source,
     .program = corvain,
     .arguments = {"missing", "block", "0", "1"},
     .line = cannot_open},
    {.what = unopenable_source,
     .program = corvain,
     .arguments = {"folder", "block", "0", "1"},
     .line = cannot_open},
    {.what = unopenable_source,
     .program = corvain,
     .arguments = {"missing", "new", "0", "1"},
     .line = cannot_open,
     .absent = {"new"}},
    {.what = unopenable_source,
     .program = tamsel,
     .arguments = {"block", "missing", "0"},
     .line = cannot_open},
    {.what = unopenable_source,
     .program = tamsel,
     .arguments = {"new", "missing", "0"},
     .line = cannot_open,
     .absent = {"new"}},
    {.what = unopenable_source,
     .program = tamsel,
     .arguments = {"block", "folder", "0"},
     .line = cannot_open},
    {.what = unopenable_source,
     .program = tamsel,
     .arguments = {"new", "folder", "0"},
     .line = cannot_open,
     .absent = {"new"}},

    // Its lines would be read into the block: appended to the source file, or through the
    // pipe itself.
    {.what = standard_output_source,
     .program = tamsel,
     .arguments = {"block", "source", "0"},
     .line = cannot_open,
     .redirection = ">> source"},
    {.what = standard_output_source,
     .program = corvain,
     .arguments = {"/dev/stdout", "out", "0", "10"},
     .line = cannot_open,
     .absent = {"out"},
     .posix_only = true},
    // The refusal comes after the destination is opened, but before it is emptied.
    {.what = standard_output_source,
     .program = corvain,
     .arguments = {"/dev/stdout", "block", "0", "10"},
     .line = cannot_open,
     .posix_only = true},
    // Refused without waiting for the FIFO's reader.
    {.what = standard_output_source,
     .program = corvain,
     .arguments = {"/dev/stdout", "fifo", "0", "5"},
     .line = cannot_open,
     .made = Made::fifo,
     .posix_only = true},

    // Refused without opening it, so that its reader is not released.
    {.what = fifo_at_offset,
     .program = tamsel,
     .arguments = {"fifo", "source", "0"},
     .line = cannot_position,
     .made = Made::fifo_with_reader,
     .posix_only = true},
    // Refused at once, with no reader to wait for.
    {.what = fifo_at_offset,
     .program = tamsel,
     .arguments = {"fifo", "source", "0"},
     .line = cannot_position,
     .made = Made::fifo,
     .posix_only = true},

    {.what = uncreatable_destination,
     .program = corvain,
     .arguments = {"source", "no/such/folder/block", "0", "1"},
     .line = cannot_create},
    {.what = uncreatable_destination,
     .program = corvain,
     .arguments = {"source", "folder", "0", "1"},
     .line = cannot_create},
    {.what = uncreatable_destination,
     .program = tamsel,
     .arguments = {"folder", "source", "0"},
     .line = cannot_create},
    {.what = uncreatable_destination,
     .program = tamsel,
     .arguments = {"no/such/folder/target", "source", "0"},
     .line = cannot_create},
    // A socket can't be opened at all.
    {.what = uncreatable_destination,
     .program = tamsel,
     .arguments = {"socket", "source", "0"},
     .line = cannot_create,
     .made = Made::socket,
     .posix_only = true},

    {.what = both_the_same,
     .program = corvain,
     .arguments = {"source", "source", "0", "3"},
     .line = same_file},
    {.what = both_the_same,
     .program = corvain,
     .arguments = {"source", "./source", "0", "3"},
     .line = same_file},
    {.what = both_the_same,
     .program = corvain,
     .arguments = {"source", "hard", "0", "3"},
     .line = same_file},
    {.what = both_the_same,
     .program = corvain,
     .arguments = {"source", "soft", "0", "3"},
     .line = same_file},
    {.what = both_the_same,
     .program = tamsel,
     .arguments = {"source", "source", "3"},
     .line = same_file},
    {.what = both_the_same,
     .program = tamsel,
     .arguments = {"source", "hard", "3"},
     .line = same_file},
    {.what = both_the_same,
     .program = tamsel,
     .arguments = {"source", "soft", "3"},
     .line = same_file},

    // The lines would mix with the bytes.
    {.what = standard_output_destination,
     .program = corvain,
     .arguments = {"source", "res", "0", "8"},
     .line = cannot_create,
     .redirection = "> res"},
    {.what = standard_output_destination,
     .program = tamsel,
     .arguments = {"res", "source", "3"},
     .line = cannot_create,
     .redirection = "> res"},
    {.what = standard_output_destination,
     .program = corvain,
     .arguments = {"source", "/dev/stdout", "0", "8"},
     .line = cannot_create,
     .redirection = "> res",
     .posix_only = true},
    {.what = standard_output_destination,
     .program = tamsel,
     .arguments = {"/dev/stdout", "source", "0"},
     .line = cannot_create,
     .redirection = "> res",
     .posix_only = true},

    {.what = unpositionable_destination,
     .program = tamsel,
     .arguments = {"block", "source", "9223372036854775808"},
     .line = cannot_position},
    {.what = unpositionable_destination,
     .program = tamsel,
     .arguments = {"block", "source", "-1"},
     .line = cannot_position},
};

// The rows of `refusals` that need what only POSIX systems have, or the others.
std::vector<Refusal> posix_only(bool posix) {
  std::vector<Refusal> chosen;
  for (const Refusal& r : refusals) {
    if (r.posix_only == posix) {
      chosen.push_back(r);
    }
  }
  return chosen;
}

TEST_P(Prepare, RefusesAndChangesNoFile) { expect_refused(GetParam()); }

TEST_P(PosixPrepare, RefusesAndChangesNoFile) {
  SKIP_FOR_WINDOWS_TOOLS("no FIFOs, sockets or /dev/stdout");
  expect_refused(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Refusals, Prepare, ::testing::ValuesIn(posix_only(false)));
INSTANTIATE_TEST_SUITE_P(Refusals, PosixPrepare, ::testing::ValuesIn(posix_only(true)));

}  // namespace
