#include "run_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testing_support {
std::vector<char*> null_ended(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (auto& s : strings) {
    result.push_back(s.data());
  }
  result.push_back(nullptr);
  return result;
}

namespace {

std::vector<std::string> environment(Locale locale, const std::vector<std::string>& extra) {
  std::vector<std::string> env{"PATH=/usr/bin:/bin"};
  if (locale != Locale::unset) {
    env.emplace_back(locale == Locale::utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C");
  }
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      env.push_back(std::string(name) + "=" + value);
    }
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

void make_pipe(std::array<int, 2>& ends) {
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
}

int open_or_throw(const std::string& name, int flags) {
  const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("open " + name);
  }
  return fd;
}

// Windows' command interpreter, which Wine runs as it runs the tools.
const std::string windows_interpreter = "cmd";

bool is_tool(const std::string& program) {
  return program == corvain || program == tamsel ||
         (windows_tools && program == windows_interpreter);
}

// `name` quoted for sh.
std::string shell_word(const std::string& name) {
  std::string word = "'";
  for (const char c : name) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

// The letters of code page 437 above 0x7F that a Spanish text may hold, in UTF-8; empty
// for a byte that is no letter (a box-drawing piece, a symbol).
std::string_view cp437_letter(unsigned char byte) {
  static constexpr std::array<std::string_view, 0x28> letters{
      "\u00C7", "\u00FC", "\u00E9", "\u00E2", "\u00E4", "\u00E0", "\u00E5", "\u00E7",
      "\u00EA", "\u00EB", "\u00E8", "\u00EF", "\u00EE", "\u00EC", "\u00C4", "\u00C5",
      "\u00C9", "\u00E6", "\u00C6", "\u00F4", "\u00F6", "\u00F2", "\u00FB", "\u00F9",
      "\u00FF", "\u00D6", "\u00DC", "",       "",       "",       "",       "",
      "\u00E1", "\u00ED", "\u00F3", "\u00FA", "\u00F1", "\u00D1", "\u00AA", "\u00BA"};
  if (byte >= 0x80 && byte < 0x80 + letters.size()) {
    return letters.at(byte - 0x80U);
  }
  if (byte == 0xA8) {
    return "\u00BF";  // opening question mark
  }
  if (byte == 0xAD) {
    return "\u00A1";  // opening exclamation mark
  }
  return "";
}

// One read of `fd`, appended to `sink`: the bytes read, 0 at the end of the stream, -1 when
// the read failed.
ssize_t append_read(int fd, std::string& sink) {
  std::array<char, 65536> chunk{};
  const ssize_t got = ::read(fd, chunk.data(), chunk.size());
  if (got > 0) {
    sink.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return got;
}

// Starts `program` with the given descriptors as its standard input, output and error.
pid_t spawn(const std::string& program, const Invocation& invocation, std::array<int, 3> standard) {
  std::vector<std::string> argv_strings = command(program);
  argv_strings.insert(argv_strings.end(), invocation.arguments.begin(), invocation.arguments.end());
  std::vector<std::string> env_strings = environment(invocation.locale, invocation.environment);
  std::vector<char*> argv = null_ended(argv_strings);
  std::vector<char*> envp = null_ended(env_strings);
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork");
  }
  if (pid == 0) {
    for (int fd = 0; fd < 3; ++fd) {
      ::dup2(standard.at(static_cast<std::size_t>(fd)), fd);
    }
    // As a shell starts it: the test's own ignored signals are not the tool's.
    static_cast<void>(std::signal(SIGPIPE, SIG_DFL));
    if (invocation.input_nonblocking) {
      ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    if (invocation.file_size_limit) {
      const auto limit = static_cast<rlim_t>(*invocation.file_size_limit);
      const rlimit size{.rlim_cur = limit, .rlim_max = limit};
      ::setrlimit(RLIMIT_FSIZE, &size);
    }
    if (invocation.memory_limit) {
      const auto limit = static_cast<rlim_t>(*invocation.memory_limit);
      const rlimit space{.rlim_cur = limit, .rlim_max = limit};
      ::setrlimit(RLIMIT_AS, &space);
    }
    if (::chdir(invocation.directory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(argv.front(), argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

ssize_t read_some(int fd, std::string& seen, int timeout_ms) {
  pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
  return ::poll(&ready, 1, timeout_ms) == 1 ? append_read(fd, seen) : -1;
}

std::string windows_path(const std::string& path) {
  std::string name = "Z:" + path;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::vector<std::string> command(const std::string& program) {
  std::vector<std::string> words;
#if defined(TOOL_LAUNCHER)
  if (is_tool(program)) {
    words = {TOOL_LAUNCHER};
  }
#endif
  words.push_back(program);
  return words;
}

std::string shell_command(const std::string& program) {
  std::string line;
  for (const std::string& word : command(program)) {
    line += (line.empty() ? "" : " ") + shell_word(word);
  }
  return line;
}

Outcome run_redirected(const std::string& tool, const std::vector<std::string>& arguments,
                       const std::string& redirection, const std::string& directory) {
  Invocation invocation;
  invocation.directory = directory;
  std::string line = windows_tools ? windows_path(tool) : shell_command(tool);
  for (const std::string& argument : arguments) {
    // cmd takes a word as it stands; the tests' own words hold no blanks or quotes.
    line += " " + (windows_tools ? argument : shell_word(argument));
  }
  line += " " + redirection;
  invocation.arguments = {windows_tools ? "/c" : "-c", line};
  return run(windows_tools ? windows_interpreter : "/bin/sh", invocation);
}

std::string console_text(const std::string& written) {
  if (!windows_tools) {
    return written;
  }
  std::string text;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const auto byte = static_cast<unsigned char>(written[i]);
    if (byte == '\r' && i + 1 < written.size() && written[i + 1] == '\n') {
      continue;
    }
    if (byte == '\n' && (i == 0 || written[i - 1] != '\r')) {
      ADD_FAILURE() << "a line end without \"\\r\" at offset " << i << " of: " << written;
      return written;
    }
    if (byte > 0x7F) {
      const std::string_view letter = cp437_letter(byte);
      if (letter.empty()) {
        ADD_FAILURE() << "byte 0x" << std::hex << unsigned{byte} << std::dec << " at offset " << i
                      << " is no letter of code page 437, in: " << written;
        return written;
      }
      text += letter;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

int start(const std::string& program, const Invocation& invocation) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = spawn(program, invocation, {null, null, null});
  ::close(null);
  return pid;
}

namespace {

Driven start_driven_once(const std::string& program, const Invocation& invocation) {
  // A tool that ends before it reads what the test writes must not kill the test.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  std::array<int, 2> in{};
  std::array<int, 2> out{};
  make_pipe(in);
  make_pipe(out);
  const pid_t pid = spawn(program, invocation, {in[0], out[1], out[1]});
  ::close(in[0]);
  ::close(out[1]);
  return {.pid = pid, .input = in[1], .output = out[0]};
}

}  // namespace

Driven start_driven(const std::string& program, const Invocation& invocation) {
  Driven tool = start_driven_once(program, invocation);
  if (!windows_tools || !is_tool(program)) {
    return tool;
  }
  // As in run(), a start that Wine ended is made again. Wine says so before the tool could
  // write a byte, and then the output ends.
  for (int tries = 1;; ++tries) {
    const ssize_t got = read_some(tool.output, tool.shown, -1);
    if (tool.shown.find(wine_start_failure) == std::string::npos && got > 0) {
      return tool;
    }
    if (got > 0) {
      continue;
    }
    Outcome ended;
    ended.status = wait_exit(tool.pid);
    ended.err = tool.shown;
    if (!never_started(ended) || tries == wine_start_tries) {
      return tool;
    }
    ::close(tool.input);
    ::close(tool.output);
    tool = start_driven_once(program, invocation);
  }
}

bool send(const Driven& tool, std::string_view text) {
  return ::write(tool.input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int close_and_wait(const Driven& tool) {
  ::close(tool.input);
  ::close(tool.output);
  return wait_exit(tool.pid);
}

bool wait_for(int fd, const std::string& text, std::string& seen,
              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (console_text(seen).find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || read_some(fd, seen, static_cast<int>(left.count())) <= 0) {
      return false;
    }
  }
  return true;
}

bool waits(int pid) {
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
      return false;
    }
    // The state follows the command's name, which is in parentheses.
    const std::size_t name_end = line.rfind(')');
    const char state = name_end + 2 < line.size() ? line[name_end + 2] : 'Z';
    if (state == 'S') {
      return true;
    }
    if (state == 'Z' || state == 'X') {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int wait_exit(int pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

namespace {

// The test's ends of the pipes that are a run's standard streams: -1 where there is none (the
// run's input is all written, or nobody reads its output).
struct RunPipes {
  int input = -1;
  int output = -1;
  int error = -1;
};

// Starts `program` with its standard streams as the invocation says: pipes that the test
// holds, or files; gives its process id and the test's ends of the pipes.
pid_t start_piped(const std::string& program, const Invocation& invocation, RunPipes& pipes) {
  std::array<int, 2> in{};
  std::array<int, 2> out{};
  std::array<int, 2> err{};
  make_pipe(in);
  make_pipe(out);
  make_pipe(err);
  const int input =
      invocation.input_file.empty() ? in[0] : open_or_throw(invocation.input_file, O_RDONLY);
  const int output = invocation.output_file.empty()
                         ? out[1]
                         : open_or_throw(invocation.output_file, O_WRONLY | O_CREAT | O_TRUNC);

  const pid_t pid = spawn(program, invocation, {input, output, err[1]});
  for (const int fd : {in[0], out[1], err[1]}) {
    ::close(fd);
  }
  if (input != in[0]) {
    ::close(input);
  }
  if (output != out[1]) {
    ::close(output);
  }
  pipes = {.input = in[1], .output = out[0], .error = err[0]};
  if (invocation.input.empty()) {
    ::close(pipes.input);
    pipes.input = -1;
  }
  if (invocation.output_unread) {
    ::close(pipes.output);
    pipes.output = -1;
  }
  return pid;
}

// Writes what the input pipe takes of `pending`; closes the pipe once all is written, or
// once it takes no more.
void feed(pollfd& input, std::string_view& pending) {
  const ssize_t put = ::write(input.fd, pending.data(), pending.size());
  if (put > 0) {
    pending.remove_prefix(static_cast<std::size_t>(put));
  }
  if (put <= 0 || pending.empty()) {
    ::close(input.fd);
    input.fd = -1;
  }
}

// Writes `input` to the run and reads its output and error into `outcome` until both have
// ended; kills the run once `timeout` has passed.
void exchange(pid_t pid, const RunPipes& pipes, std::string_view input,
              std::chrono::seconds timeout, Outcome& outcome) {
  std::array<pollfd, 3> fds{pollfd{.fd = pipes.output, .events = POLLIN, .revents = 0},
                            pollfd{.fd = pipes.error, .events = POLLIN, .revents = 0},
                            pollfd{.fd = pipes.input, .events = POLLOUT, .revents = 0}};
  std::array<std::string*, 2> sinks{&outcome.out, &outcome.err};
  int open_outputs = pipes.output >= 0 ? 2 : 1;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool killed = false;
  while (open_outputs > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (::poll(fds.data(), fds.size(), killed ? 1000 : static_cast<int>(left.count())) <= 0) {
      continue;
    }
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      if (fds.at(i).fd >= 0 && fds.at(i).revents != 0 &&
          append_read(fds.at(i).fd, *sinks.at(i)) <= 0) {
        ::close(fds.at(i).fd);
        fds.at(i).fd = -1;
        --open_outputs;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      feed(fds[2], input);
    }
  }
  if (fds[2].fd >= 0) {
    ::close(fds[2].fd);
  }
}

// Waits for the run to end; its exit status and the most memory it took, into `outcome`.
void reap(pid_t pid, Outcome& outcome) {
  int wstatus = 0;
  rusage usage{};
  while (::wait4(pid, &wstatus, 0, &usage) < 0) {
  }
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  outcome.peak_memory_kib = usage.ru_maxrss;
}

Outcome run_once(const std::string& program, const Invocation& invocation) {
  // A tool that ends before reading all its input must not kill the test.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  RunPipes pipes;
  const pid_t pid = start_piped(program, invocation, pipes);
  Outcome outcome;
  exchange(pid, pipes, invocation.input, invocation.timeout, outcome);
  reap(pid, outcome);
  return outcome;
}

}  // namespace

bool never_started(const Outcome& outcome) {
  return windows_tools && outcome.status == 1 &&
         outcome.err.find(wine_start_failure) != std::string::npos;
}

bool lost_by_wine(const Outcome& outcome) {
  return windows_tools && outcome.status == 127 &&
         outcome.err.find(wine_loader_failure) != std::string::npos;
}

Outcome run(const std::string& program, const Invocation& invocation) {
  Outcome outcome = run_once(program, invocation);
  // Such a start changed no file: the run is made again.
  for (int tries = 1; is_tool(program) && (never_started(outcome) || lost_by_wine(outcome)) &&
                      tries < wine_start_tries;
       ++tries) {
    outcome = run_once(program, invocation);
  }
  if (is_tool(program)) {
    outcome.out = console_text(outcome.out);
    outcome.err = console_text(outcome.err);
  }
  return outcome;
}

}  // namespace testing_support
