#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::extract_destination;
using testing_support::lines::extract_source;
using testing_support::lines::extraction_done_text;
using testing_support::lines::prompt;

// How the terminal hands over what is typed.
enum class Input {
  lines,            // line by line, as edited, Enter as "\n"
  lines_ending_at,  // so, and a line ends at ';' too (EOL)
  raw,              // each key as it is typed, Enter as "\r", no echo; the output as written
  timed,            // each key as it is typed, a read giving nothing when nothing is waiting
                    // (-icanon min 0 time 0)
};

// Sets `modes` up for `input`.
void set_up(termios& modes, Input input) {
  switch (input) {
    case Input::lines:
      break;
    case Input::lines_ending_at:
      modes.c_cc[VEOL] = ';';
      break;
    case Input::raw:
      ::cfmakeraw(&modes);
      break;
    case Input::timed:
      modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
      modes.c_cc[VMIN] = 0;
      modes.c_cc[VTIME] = 0;
      break;
  }
}

class Terminal : public testing_support::Scratch {
 protected:
  // Starts `program` with `arguments` in the folder, on a new terminal whose other side is
  // `master`; through the launcher when the tools need one.
  pid_t start_on_terminal(int& master, const std::string& program,
                          const std::vector<std::string>& arguments,
                          Input input = Input::lines) const {
    std::vector<std::string> words = testing_support::command(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = testing_support::null_ended(words);
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (::chdir(path("").c_str()) != 0) {
        ::_exit(126);
      }
      termios modes{};
      if (::tcgetattr(STDIN_FILENO, &modes) != 0) {
        ::_exit(126);
      }
      set_up(modes, input);
      if (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) {
        ::_exit(126);
      }
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::execv(argv.front(), argv.data());
      ::_exit(127);
    }
    return pid;
  }
};

// What is left to read on `master` once the program on the terminal has ended.
void read_rest(int master, std::string& seen) {
  while (testing_support::read_some(master, seen, 1000) > 0) {
  }
}

TEST_F(Terminal, EachPromptIsShownBeforeItsAnswerIsTyped) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  write("source", "0123456789");
  int master = -1;
  const pid_t pid = start_on_terminal(master, testing_support::corvain, {});
  ASSERT_GE(pid, 0);
  std::string seen;
  EXPECT_TRUE(testing_support::wait_for(master, prompt(extract_source), seen)) << seen;
  ASSERT_EQ(::write(master, "source\n", 7), 7);
  EXPECT_TRUE(testing_support::wait_for(master, prompt(extract_destination), seen));
  ASSERT_EQ(::write(master, "block 1 4\n", 10), 10);
  EXPECT_TRUE(testing_support::wait_for(master, extraction_done_text, seen)) << seen;
  EXPECT_EQ(testing_support::wait_exit(pid), 0);
  ::close(master);
  EXPECT_EQ(read("block"), "1234");
}

// What follows the answers on the last answer's line is dropped; lines typed after it,
// ahead of time or once the run has ended, are left to the program that reads the terminal
// next. The line ends where the terminal ends it: a carriage return typed on a line (Ctrl+V
// Ctrl+M) is part of it, and the terminal's own line end (EOL) ends it.
TEST_F(Terminal, RestOfTheLastAnswersLineIsNotLeftToTheShell) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  write("source", "0123456789");
  struct Typed {
    std::string ahead;  // typed at the first prompt
    std::string after;  // typed once the run has ended
    Input input = Input::lines;
  };
  const std::vector<Typed> cases{
      {.ahead = "source block 1 4 echo PWNED\n", .after = "next\n"},
      {.ahead = "source block 1 4 echo PWNED\nnext\n", .after = ""},
      {.ahead = "source\nblock\n1\n4\nnext\n", .after = ""},
      {.ahead = "source block 1 4\x16\recho PWNED\n", .after = "next\n"},
      {.ahead = "source block 1 4;next\n", .after = "", .input = Input::lines_ending_at},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.ahead);
    std::filesystem::remove(path("block"));
    std::filesystem::remove(path("rest"));
    int master = -1;
    // What reads the terminal after the tool, as a shell would.
    const pid_t pid = start_on_terminal(
        master, "/bin/sh",
        {"-c", testing_support::shell_command(testing_support::corvain) + "; cat > rest"}, c.input);
    ASSERT_GE(pid, 0);
    std::string seen;
    EXPECT_TRUE(testing_support::wait_for(master, prompt(extract_source), seen));
    ASSERT_EQ(::write(master, c.ahead.data(), c.ahead.size()),
              static_cast<ssize_t>(c.ahead.size()));
    EXPECT_TRUE(testing_support::wait_for(master, extraction_done_text, seen));
    const std::string after = c.after + "\x04";
    ASSERT_EQ(::write(master, after.data(), after.size()), static_cast<ssize_t>(after.size()));
    EXPECT_EQ(testing_support::wait_exit(pid), 0);
    ::close(master);
    EXPECT_EQ(read("block"), "1234");
    EXPECT_EQ(read("rest"), "next\n");
  }
}

// A block read from the terminal leaves the rest of its last line, typed already, to no one:
// the shell would run it. A line typed after the block's last line is the next reader's, and
// so is every line when the block ends one.
TEST_F(Terminal, RestOfTheBlocksLastLineIsNotLeftToTheShell) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  struct Typed {
    std::vector<std::string> arguments;
    std::string typed;  // at once, as the tool starts
    std::string block;
    std::string shown;  // the tool's last line
  };
  const std::string& done = extraction_done_text;
  const std::vector<Typed> cases{
      {.arguments = {"/dev/stdin", "block", "0", "3"},
       .typed = "abcecho PWNED\nnext\n",
       .block = "abc",
       .shown = done},
      {.arguments = {"/dev/stdin", "block", "2", "2"},
       .typed = "a\nbcdecho PWNED\nnext\n",
       .block = "bc",
       .shown = done},
      {.arguments = {"/dev/stdin", "block", "0", "4"},
       .typed = "abc\nnext\n",
       .block = "abc\n",
       .shown = done},
      {.arguments = {"/dev/stdin", "block", "0", "0"},
       .typed = "next\n",
       .block = "",
       .shown = done},
      {.arguments = {},
       .typed = "/dev/stdin block 0 3 echo ONE\nabcecho TWO\nnext\n",
       .block = "abc",
       .shown = done},
      {.arguments = {"/dev/stdin", "/dev/full", "0", "3"},
       .typed = "abcecho PWNED\nnext\n",
       .block = "",
       .shown = "Error al escribir el fichero."},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.typed);
    write("block", "");
    std::filesystem::remove(path("rest"));
    std::string line = testing_support::shell_command(testing_support::corvain);
    for (const std::string& argument : c.arguments) {
      line += " " + argument;
    }
    int master = -1;
    const pid_t pid = start_on_terminal(master, "/bin/sh", {"-c", line + "; cat > rest"});
    ASSERT_GE(pid, 0);
    ASSERT_EQ(::write(master, c.typed.data(), c.typed.size()),
              static_cast<ssize_t>(c.typed.size()));
    std::string seen;
    EXPECT_TRUE(testing_support::wait_for(master, c.shown, seen)) << seen;
    ASSERT_EQ(::write(master, "\x04", 1), 1);
    EXPECT_EQ(testing_support::wait_exit(pid), 0);
    ::close(master);
    EXPECT_EQ(read("block"), c.block);
    EXPECT_EQ(read("rest"), "next\n");
  }
}

TEST_F(Terminal, WithoutLineEditingOnlyWhatWasTypedOnTheLastLineIsDropped) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  // The source is the terminal itself: after the answers it gets what is typed once the
  // copy has begun, whether the last answer's line had ended, had more on it, or was still
  // being typed, and a line typed after the last answer's before the copy began.
  const std::string& banner = testing_support::lines::corvain_banner;
  const std::string& prompts = testing_support::lines::corvain_prompts;
  const std::string& progress = testing_support::lines::extracting;
  const std::string& completion = testing_support::lines::extraction_done;
  struct Typed {
    std::string answers;  // at the first prompt
    std::string copied;   // once the copy has begun
  };
  for (const Typed& typed :
       {Typed{"/dev/stdin\rblock\r0\r5\r", "HELLO"}, Typed{"/dev/stdin block 0 5 more\r", "HELLO"},
        Typed{"/dev/stdin block 0 5 ", "HELLO"}, Typed{"/dev/stdin block 0 5\rHEL", "LO!!!"}}) {
    SCOPED_TRACE(typed.answers);
    std::filesystem::remove(path("block"));
    int master = -1;
    const pid_t pid = start_on_terminal(master, testing_support::corvain, {}, Input::raw);
    ASSERT_GE(pid, 0);
    std::string seen;
    bool shown = testing_support::wait_for(master, prompt(extract_source), seen);
    EXPECT_EQ(::write(master, typed.answers.data(), typed.answers.size()),
              static_cast<ssize_t>(typed.answers.size()));
    shown = shown && testing_support::wait_for(master, progress, seen);
    EXPECT_EQ(::write(master, typed.copied.data(), typed.copied.size()),
              static_cast<ssize_t>(typed.copied.size()));
    shown = shown && testing_support::wait_for(master, completion, seen);
    if (!shown) {
      ::kill(pid, SIGKILL);
    }
    const int status = testing_support::wait_exit(pid);
    read_rest(master, seen);
    ::close(master);
    EXPECT_TRUE(shown);
    EXPECT_EQ(seen, banner + prompts + progress + completion);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read("block"), "HELLO");
  }
}

// On a terminal without line editing whose reads give nothing while nothing is waiting (MIN
// 0), a read of no byte is no end: the tools wait for what is typed, at a prompt as during the
// copy. The end-of-file character ends the input there, and what is typed after it is left to
// the next reader.
TEST_F(Terminal, ReadsThatGiveNothingAreWaitedThrough) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  write("source", "0123456789");
  using testing_support::lines::extracting_text;
  struct Typed {
    const std::string& program;
    std::vector<std::string> arguments;
    std::string ready;                // shown once the tool reads the terminal
    std::vector<std::string> pieces;  // each typed once the tool waits
    int status = 0;
    std::string shown{};      // by the end of the run
    std::string not_shown{};  // nor then
    std::string file{};       // written by the run
    std::string holds{};
    std::string left{};  // to the next reader
  };
  const std::vector<Typed> cases{
      {.program = testing_support::corvain,
       .arguments = {},
       .ready = prompt(extract_source),
       .pieces = {"source block 1 4\n"},
       .shown = extraction_done_text,
       .file = "block",
       .holds = "1234"},
      {.program = testing_support::corvain,
       .arguments = {"/dev/stdin", "block", "0", "6"},
       .ready = extracting_text,
       .pieces = {"abc", "def"},
       .shown = extraction_done_text,
       .file = "block",
       .holds = "abcdef"},
      {.program = testing_support::corvain,
       .arguments = {"/dev/stdin", "block", "0", "5"},
       .ready = extracting_text,
       .pieces = {"abc\x04"
                  "defgh"},
       .shown = extracting_text,
       .not_shown = extraction_done_text,
       .file = "block",
       .holds = "abc",
       .left = "defgh"},
      {.program = testing_support::tamsel,
       .arguments = {"target", "/dev/stdin", "0"},
       .ready = testing_support::lines::inserting_text,
       .pieces = {"abc",
                  "\x04"
                  "def"},
       .shown = testing_support::lines::insertion_done_text,
       .file = "target",
       .holds = "abc",
       .left = "def"},
      {.program = testing_support::corvain,
       .arguments = {},
       .ready = prompt(extract_source),
       .pieces = {"\x04"},
       .status = 1,
       .shown = "Valor no válido: " + extract_source,
       .file = "block",
       .holds = "untouched"},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pieces));
    write("block", "untouched");
    std::filesystem::remove(path("target"));
    int master = -1;
    const pid_t pid = start_on_terminal(master, c.program, c.arguments, Input::timed);
    ASSERT_GE(pid, 0);
    // The next reader's end of the terminal.
    const int next = ::open(::ptsname(master), O_RDONLY | O_NOCTTY);
    EXPECT_GE(next, 0);
    std::string seen;
    // Each piece is typed once the tool sleeps: a read never does on this terminal, so it has
    // read and found nothing.
    bool waited = testing_support::wait_for(master, c.ready, seen);
    for (const std::string& piece : c.pieces) {
      waited = waited && testing_support::waits(pid);
      EXPECT_EQ(::write(master, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    EXPECT_TRUE(waited) << seen;
    const bool shown = waited && testing_support::wait_for(master, c.shown, seen);
    if (!shown) {
      ::kill(pid, SIGKILL);
    }
    EXPECT_EQ(testing_support::wait_exit(pid), c.status);
    std::array<char, 64> rest{};
    const ssize_t got = ::read(next, rest.data(), rest.size());
    ::close(next);
    read_rest(master, seen);
    ::close(master);
    EXPECT_TRUE(shown) << seen;
    if (!c.not_shown.empty()) {
      EXPECT_EQ(seen.find(c.not_shown), std::string::npos) << seen;
    }
    EXPECT_EQ(read(c.file), c.holds);
    EXPECT_EQ(std::string(rest.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
              c.left);
  }
}

// A terminal that hangs up while the copy waits for what is typed ends the source there, as
// its end-of-file character would: the bytes typed before are the block, and the run ends
// as at any source's end. Here the tool's lines go to a file, and it ignores the hangup's
// signal, as under a shell that does (nohup, trap '' HUP).
TEST_F(Terminal, HangupEndsTheSource) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  for (const Input input : {Input::lines, Input::raw}) {
    SCOPED_TRACE(input == Input::lines ? "lines" : "raw");
    std::filesystem::remove(path("block"));
    std::vector<std::string> words = testing_support::command(testing_support::corvain);
    words.insert(words.end(), {"/dev/stdin", "block", "0", "100"});
    std::vector<char*> argv = testing_support::null_ended(words);
    const std::string lines = path("lines");
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      termios modes{};
      const int out = ::open(lines.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (::chdir(path("").c_str()) != 0 || ::tcgetattr(STDIN_FILENO, &modes) != 0 || out < 0 ||
          ::dup2(out, STDOUT_FILENO) < 0) {
        ::_exit(126);
      }
      set_up(modes, input);
      if (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) {
        ::_exit(126);
      }
      static_cast<void>(::signal(SIGHUP, SIG_IGN));
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::execv(argv.front(), argv.data());
      ::_exit(127);
    }
    ASSERT_GE(pid, 0);
    // Typed once the tool waits for the terminal, and the hangup once it has copied what was
    // typed and waits for more.
    bool waited = testing_support::waits(pid);
    EXPECT_EQ(::write(master, "abc\n", 4), 4);
    const auto deadline = std::chrono::steady_clock::now() + testing_support::patience;
    while (waited && read("block") != "abc\n" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waited = waited && testing_support::waits(pid);
    EXPECT_TRUE(waited);
    ::close(master);
    EXPECT_EQ(testing_support::wait_exit(pid), 0);
    EXPECT_EQ(read("lines"), testing_support::lines::extracting);
    EXPECT_EQ(read("block"), "abc\n");
  }
}

}  // namespace
