#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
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
  lines,  // line by line, as edited, Enter as "\n"
  raw,    // each key as it is typed, Enter as "\r", no echo; the output as written
};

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
      if (input == Input::raw) {
        if (::tcgetattr(STDIN_FILENO, &modes) != 0) {
          ::_exit(126);
        }
        ::cfmakeraw(&modes);
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) {
          ::_exit(126);
        }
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
// next.
TEST_F(Terminal, RestOfTheLastAnswersLineIsNotLeftToTheShell) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  write("source", "0123456789");
  struct Typed {
    std::string ahead;  // typed at the first prompt
    std::string after;  // typed once the run has ended
  };
  const std::vector<Typed> cases{
      {.ahead = "source block 1 4 echo PWNED\n", .after = "next\n"},
      {.ahead = "source block 1 4 echo PWNED\nnext\n", .after = ""},
      {.ahead = "source\nblock\n1\n4\nnext\n", .after = ""},
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.ahead);
    std::filesystem::remove(path("block"));
    std::filesystem::remove(path("rest"));
    int master = -1;
    // What reads the terminal after the tool, as a shell would.
    const pid_t pid = start_on_terminal(
        master, "/bin/sh",
        {"-c", testing_support::shell_command(testing_support::corvain) + "; cat > rest"});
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

TEST_F(Terminal, WithoutLineEditingOnlyWhatWasTypedOnTheLastLineIsDropped) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  // The source is the terminal itself: after the answers it gets what is typed once the
  // copy has begun, whether the last answer's line had ended, had more on it, or was still
  // being typed.
  const std::string& banner = testing_support::lines::corvain_banner;
  const std::string& prompts = testing_support::lines::corvain_prompts;
  const std::string& progress = testing_support::lines::extracting;
  const std::string& completion = testing_support::lines::extraction_done;
  for (const std::string& typed :
       {std::string("/dev/stdin\rblock\r0\r5\r"), std::string("/dev/stdin block 0 5 more\r"),
        std::string("/dev/stdin block 0 5 ")}) {
    SCOPED_TRACE(typed);
    std::filesystem::remove(path("block"));
    int master = -1;
    const pid_t pid = start_on_terminal(master, testing_support::corvain, {}, Input::raw);
    ASSERT_GE(pid, 0);
    std::string seen;
    bool shown = testing_support::wait_for(master, prompt(extract_source), seen);
    EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    shown = shown && testing_support::wait_for(master, progress, seen);
    EXPECT_EQ(::write(master, "HELLO", 5), 5);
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

}  // namespace
