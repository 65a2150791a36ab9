#include "wine_console.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "run_tool.h"

namespace wine_console {

namespace {

// Whether `text` holds a character that is no blank or control.
bool has_text(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

}  // namespace

std::string visible(const std::string& drawn) {
  std::string text;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == '\x1b' && i + 1 < drawn.size() && drawn[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < drawn.size() && (drawn[end] < 0x40 || drawn[end] > 0x7e)) {
        ++end;
      }
      if (end < drawn.size() && drawn[end] == 'C') {
        // For "\x1b[12C" `end` stands on the "C" and the substring is "12", so 12 blanks are
        // added; without a number the cursor moves by one.
        const std::string count = drawn.substr(i + 2, end - i - 2);
        text.append(count.empty() ? 1 : std::stoul(count), ' ');
      }
      // Left on the final byte, which the loop's ++i passes. A sequence cut off by the end of the
      // buffer adds nothing now and is read whole once a later call gets more text.
      i = end;
    } else if (drawn.compare(i, 3, "\r\r\n") == 0) {
      text += "\r\n";
      i += 2;
    } else {
      text += drawn[i];
    }
  }
  return text;
}

Console::Console(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& directory, const Redirection& redirection) {
  start(program, arguments, directory, redirection);
  // A start that Wine ended before the program began (testing_support::never_started) says
  // so on the terminal, before anything the program draws, and is made again.
  for (int tries = 1; tries < testing_support::wine_start_tries; ++tries) {
    while (!has_text(visible(drawn_)) && pid_ > 0) {
      if (!read_drawn(std::chrono::milliseconds(10))) {
        ends_within(std::chrono::milliseconds(0));
      }
    }
    if (drawn_.find(testing_support::wine_start_failure) == std::string::npos) {
      return;
    }
    // Wine ends such a start at once.
    if (!ends_within(testing_support::patience) || status_ != 1) {
      return;
    }
    ::close(terminal_);
    // The message of the failed start must go, or the next round would find it again and take a
    // good start for another failure.
    drawn_.clear();
    start(program, arguments, directory, redirection);
  }
}

void Console::start(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& directory, const Redirection& redirection) {
  std::vector<std::string> words{WINE_LOADER, program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = testing_support::null_ended(words);
  pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
  if (pid_ < 0) {
    throw std::runtime_error("forkpty");
  }
  if (pid_ == 0) {
    if (::chdir(directory.c_str()) != 0) {
      ::_exit(126);
    }
    // Opened after chdir, so a relative name is looked up in `directory`. An empty name leaves
    // that stream on the terminal.
    for (const auto& [name, fd, flags] :
         {std::tuple{redirection.input_file, STDIN_FILENO, O_RDONLY},
          std::tuple{redirection.output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC}}) {
      if (!name.empty()) {
        const int file = ::open(name.c_str(), flags, 0644);
        if (file < 0 || ::dup2(file, fd) < 0) {
          ::_exit(126);
        }
        ::close(file);
      }
    }
    ::setenv("WINEPREFIX", WINE_PREFIX, 1);
    ::setenv("WINEDEBUG", WINE_DEBUG, 1);
    // Wine draws the console's text on the terminal in the locale's character set.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execv(WINE_LOADER, argv.data());
    ::_exit(127);
  }
}

Console::~Console() {
  if (terminal_ >= 0) {
    ::close(terminal_);
  }
  // A program that a failed test left waiting for keys.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie until the test process ends.
    static_cast<void>(exit_status());
  }
}

bool Console::read_drawn(std::chrono::milliseconds timeout) {
  return timeout.count() > 0 &&
         testing_support::read_some(terminal_, drawn_, static_cast<int>(timeout.count())) > 0;
}

bool Console::shows(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // All of drawn_ is searched, so text that was already on the screen counts at once, even if it
  // came before the last key typed.
  while (visible(drawn_).find(text) == std::string::npos) {
    if (!read_drawn(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()))) {
      return false;
    }
  }
  return true;
}

bool Console::reads_keys(std::chrono::milliseconds timeout) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  termios mode{};
  while (::tcgetattr(terminal_, &mode) == 0 && (mode.c_lflag & ICANON) != 0U) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  // Wine leaves the terminal's suspend key on: Ctrl+Z would stop Wine and drop what was
  // typed ahead, where a Windows console takes it as a key.
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  return ::tcsetattr(terminal_, TCSANOW, &mode) == 0;
}

bool Console::type(const std::string& keys) {
  return ::write(terminal_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

void Console::keep_status(int wait_status) {
  status_ = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  // A reaped id may be given to another process, so no later call may wait for it or kill it.
  pid_ = -1;
}

bool Console::ends_within(std::chrono::milliseconds timeout) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      keep_status(wait_status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    // Drawn text read meanwhile, so that the program is never held up by a full terminal.
    if (!read_drawn(10ms)) {
      // A read can fail at once instead of using up its 10 ms; the sleep keeps the loop from
      // spinning.
      std::this_thread::sleep_for(10ms);
    }
  }
  return true;
}

// Gives the kept status at once when ends_within has already reaped the program; otherwise it
// blocks with no time limit and does not read the terminal meanwhile.
int Console::exit_status() {
  if (pid_ > 0) {
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, 0) == pid_) {
      keep_status(wait_status);
    } else {
      pid_ = -1;
    }
  }
  return status_;
}

}  // namespace wine_console
