#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "scratch.h"

namespace {

class Terminal : public testing_support::Scratch {
 protected:
  // Reads from the terminal until `text` has appeared or `timeout` has passed.
  static bool wait_for(int fd, const std::string& text, std::string& seen,
                       std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (seen.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char chunk[4096];
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got <= 0) {
        return false;
      }
      seen.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
};

TEST_F(Terminal, EachPromptIsShownBeforeItsAnswerIsTyped) {
  write("source", "0123456789");
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(path("").c_str()) != 0) {
      ::_exit(126);
    }
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execl(testing_support::corvain.c_str(), "corvain", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  using std::chrono::seconds;
  EXPECT_TRUE(wait_for(master, "Archivo de donde extraer bytes: ", seen, seconds(10))) << seen;
  ASSERT_EQ(::write(master, "source\n", 7), 7);
  EXPECT_TRUE(wait_for(master, "Archivo donde se van a extraer los bytes: ", seen, seconds(10)));
  ASSERT_EQ(::write(master, "block 1 4\n", 10), 10);
  EXPECT_TRUE(wait_for(master, "Finalizada la extracción", seen, seconds(10))) << seen;
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read("block"), "1234");
}

}  // namespace
