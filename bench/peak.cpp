// Runs a command and prints the peak resident memory of its process, in KiB, on standard
// error.
//   peak COMMAND [ARGUMENT...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    static_cast<void>(std::fputs("usage: peak COMMAND [ARGUMENT...]\n", stderr));
    return 2;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
    return 2;
  }
  static_cast<void>(std::fprintf(stderr, "%ld\n", usage.ru_maxrss));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
