#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

class Terminal : public testing_support::Scratch {
 protected:
  // Starts `program` with `arguments` (its own name first) in the folder, on a new
  // terminal whose other side is `master`.
  pid_t start_on_terminal(int& master, const std::string& program,
                          std::vector<const char*> arguments) const {
    arguments.push_back(nullptr);
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (::chdir(path("").c_str()) != 0) {
        ::_exit(126);
      }
      ::setenv("LC_ALL", "C.UTF-8", 1);
      ::execv(program.c_str(), const_cast<char* const*>(arguments.data()));
      ::_exit(127);
    }
    return pid;
  }
};

TEST_F(Terminal, EachPromptIsShownBeforeItsAnswerIsTyped) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  write("source", "0123456789");
  int master = -1;
  const pid_t pid = start_on_terminal(master, testing_support::corvain, {"corvain"});
  ASSERT_GE(pid, 0);
  std::string seen;
  using std::chrono::seconds;
  EXPECT_TRUE(
      testing_support::wait_for(master, "Archivo de donde extraer bytes: ", seen, seconds(10)))
      << seen;
  ASSERT_EQ(::write(master, "source\n", 7), 7);
  EXPECT_TRUE(testing_support::wait_for(master, "Archivo donde se van a extraer los bytes: ", seen,
                                        seconds(10)));
  ASSERT_EQ(::write(master, "block 1 4\n", 10), 10);
  EXPECT_TRUE(testing_support::wait_for(master, "Finalizada la extracción", seen, seconds(10)))
      << seen;
  EXPECT_EQ(testing_support::wait_exit(pid), 0);
  ::close(master);
  EXPECT_EQ(read("block"), "1234");
}

TEST_F(Terminal, RestOfTheLastAnswersLineIsNotLeftToTheShell) {
  SKIP_FOR_WINDOWS_TOOLS("Wine's console is no terminal; it has a test of its own");
  write("source", "0123456789");
  int master = -1;
  // What reads the terminal after the tool, as a shell would.
  const pid_t pid = start_on_terminal(
      master, "/bin/sh", {"sh", "-c", "\"$0\"; cat > rest", testing_support::corvain.c_str()});
  ASSERT_GE(pid, 0);
  std::string seen;
  using std::chrono::seconds;
  EXPECT_TRUE(
      testing_support::wait_for(master, "Archivo de donde extraer bytes: ", seen, seconds(10)));
  const std::string line = "source block 1 4 echo PWNED\n";
  ASSERT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  EXPECT_TRUE(testing_support::wait_for(master, "Finalizada la extracción", seen, seconds(10)));
  const std::string next = "next\n\x04";
  ASSERT_EQ(::write(master, next.data(), next.size()), static_cast<ssize_t>(next.size()));
  EXPECT_EQ(testing_support::wait_exit(pid), 0);
  ::close(master);
  EXPECT_EQ(read("block"), "1234");
  EXPECT_EQ(read("rest"), "next\n");
}

}  // namespace
