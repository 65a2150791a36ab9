#include "hold.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "protocol.h"

namespace testing_support {

std::string hold_at(const std::string& call, int number, const std::string& folder) {
  return fault_protocol::held_at(call, number, folder);
}

bool is_held(const std::string& folder) {
  return ::access((folder + "/" + std::string(fault_protocol::held_file)).c_str(), F_OK) == 0;
}

void let_go(const std::string& folder) {
  const int made = ::open((folder + "/" + std::string(fault_protocol::go_file)).c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (made < 0 || ::close(made) != 0) {
    throw std::runtime_error("can't let the run go in " + folder);
  }
}

Killed kill_when_held(int pid, const std::string& folder) {
  Killed killed;
  bool reaped = false;
  killed.was_held = wait_until_held(folder, [&] {
    reaped = ::waitpid(pid, &killed.status, WNOHANG) == pid;
    return reaped;
  });
  if (!reaped) {
    ::kill(pid, SIGKILL);
    if (::waitpid(pid, &killed.status, 0) != pid) {
      throw std::runtime_error("can't reap the killed run");
    }
  }
  return killed;
}

}  // namespace testing_support
