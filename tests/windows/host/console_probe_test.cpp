// Wine's console, driven through a pseudo-terminal as a person at a terminal would: what a
// console test of a Windows program has to wait for, type and expect.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The text as a person reads it from the screen: Wine draws each write between "hide cursor"
// and "show cursor", ends a prompt's trailing blank as "erase line, cursor right", and the
// terminal turns each "\r\n" written into "\r\r\n".
std::string visible(const std::string& drawn) {
  std::string text;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == '\x1b' && i + 1 < drawn.size() && drawn[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < drawn.size() && (drawn[end] < 0x40 || drawn[end] > 0x7e)) {
        ++end;
      }
      if (end < drawn.size() && drawn[end] == 'C') {
        const std::string count = drawn.substr(i + 2, end - i - 2);
        text.append(count.empty() ? 1 : std::stoul(count), ' ');
      }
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

class WineConsole : public testing::Test {
 protected:
  void SetUp() override {
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::setenv("WINEPREFIX", WINE_PREFIX, 1);
      ::setenv("WINEDEBUG", "-all", 1);
      ::execl(WINE_LOADER, WINE_LOADER, PROBE, "prompt", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  void TearDown() override {
    if (terminal_ >= 0) {
      ::close(terminal_);
    }
  }

  // Reads what is drawn until `text` is visible or `timeout` has passed.
  bool shows(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (visible(drawn_).find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{terminal_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char chunk[4096];
      const ssize_t got = ::read(terminal_, chunk, sizeof chunk);
      if (got <= 0) {
        return false;
      }
      drawn_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }

  // Keys typed while the terminal is still in canonical mode reach Wine as the terminal
  // edited them (Enter as "\n", echoed twice); Wine's console reads keys itself once it has
  // left that mode.
  bool reads_keys(std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    termios mode{};
    while (::tcgetattr(terminal_, &mode) == 0 && (mode.c_lflag & ICANON) != 0U) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(::write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int exit_status() {
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string drawn_;

 private:
  int terminal_ = -1;
  pid_t pid_ = -1;
};

TEST_F(WineConsole, EachPromptIsShownBeforeItsAnswerAndEnterIsCarriageReturn) {
  ASSERT_TRUE(shows("Archivo de donde extraer bytes: ")) << drawn_;
  ASSERT_TRUE(reads_keys());
  type("source\r");
  EXPECT_TRUE(
      shows("source\r\n\r\nle\xc3\xad"
            "do: 73 6f 75 72 63 65 0d 0a\r\n"))
      << drawn_;
  ASSERT_TRUE(shows("Bytes a extraer: ")) << drawn_;
  type("4\r");
  EXPECT_TRUE(
      shows("le\xc3\xad"
            "do: 34 0d 0a\r\nFinalizada la extracci\xc3\xb3n\r\n"))
      << drawn_;
  EXPECT_EQ(exit_status(), 0);
}

}  // namespace
