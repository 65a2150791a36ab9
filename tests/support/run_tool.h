// Runs a built tool as a user would: arguments, standard input, a locale; captures what it
// writes and how it ends.
//
// A tool built for another processor is started through an emulator, and a Windows build's
// through the Wine loader (TOOL_LAUNCHER: the words before the tool's name, string literals
// separated by commas). The same suite runs against the Windows build (WINDOWS_TOOLS): what
// the tool writes as text is then checked to be the console's text on Windows and brought to
// the form that the tests expect.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when the tool did not exit normally
  long peak_memory_kib = 0;
};

// The locale the tool starts in; `unset` leaves every locale variable to the invocation's
// environment.
enum class Locale { utf8, c, unset };

// How long a test waits for a tool to do what it waits for, before taking the tool for stuck:
// so long that only a tool that hangs takes it, however slow or busy the machine.
inline constexpr std::chrono::seconds patience{300};

struct Invocation {
  std::vector<std::string> arguments{};
  std::string input{};
  Locale locale = Locale::utf8;
  std::string directory = ".";
  std::vector<std::string> environment{};   // NAME=value, beside the locale
  std::string input_file{};                 // standard input read from this file instead
  bool input_nonblocking = false;           // standard input left in O_NONBLOCK mode
  std::string output_file{};                // standard output written to this file instead
  bool output_unread = false;               // standard output a pipe that nobody reads
  std::optional<long> file_size_limit{};    // in bytes, as `ulimit -f` sets it
  std::optional<long> memory_limit{};       // address space in bytes, as `ulimit -v` sets it
  std::chrono::seconds timeout = patience;  // then the tool is killed
};

// Runs `program` and waits for its end. A tool that Wine ended before it began (never_started),
// or whose end Wine's loader lost (lost_by_wine), is started again, up to wine_start_tries
// starts in all.
Outcome run(const std::string& program, const Invocation& invocation);

// What Wine says on standard error when it can't place a new process's shared user data at
// its fixed address (its errors of mapping memory are let through: cmake/windows.cmake); it
// then ends the process with status 1 before the program's first instruction.
inline constexpr std::string_view wine_start_failure = "wine: failed to map the shared user data";
// Whether a run of a tool under Wine ended so.
bool never_started(const Outcome& outcome);
// What the C library's loader says on standard error when its check at a process's exit
// fails; Wine's own processes meet it now and then on a busy machine, after the program has
// ended, and the program's status is lost (127). A run made again gives the same files: every
// run a test makes under Wine writes the same bytes when made twice.
inline constexpr std::string_view wine_loader_failure = "Inconsistency detected by ld.so";
// Whether a run of a tool under Wine ended so.
bool lost_by_wine(const Outcome& outcome);
inline constexpr int wine_start_tries = 3;

// `strings` as the null-ended array of pointers that exec takes; valid while they are.
std::vector<char*> null_ended(std::vector<std::string>& strings);

// Starts `program` with its input empty and its output dropped; gives its process id.
int start(const std::string& program, const Invocation& invocation);

// A tool whose standard input and output are pipes held by the test, for a dialogue
// answered prompt by prompt. A tool under Wine is held until it has written its first bytes,
// which `shown` holds, and started again if Wine ended it before it began.
struct Driven {
  int pid = -1;
  int input = -1;   // the tool's standard input
  int output = -1;  // its standard output and error
  std::string shown{};
};
Driven start_driven(const std::string& program, const Invocation& invocation);
// Writes `text` on the driven tool's standard input; whether all of it was written.
bool send(const Driven& tool, std::string_view text);
// Closes the driven tool's pipes and waits for it to end; its exit status, as wait_exit.
int close_and_wait(const Driven& tool);

// Waits up to `timeout_ms` milliseconds (-1: as long as it takes) for `fd` to have bytes to
// read or to end, and appends what one read of it gives to `seen`: the bytes read, 0 at the
// end of the stream, -1 when the wait or the read failed or the time ran out.
ssize_t read_some(int fd, std::string& seen, int timeout_ms);

// Reads `fd` until `text` has appeared in `seen`, read as console_text, or `timeout` has
// passed.
bool wait_for(int fd, const std::string& text, std::string& seen,
              std::chrono::milliseconds timeout = patience);

// Waits until the process sleeps, as it does while it waits for input; false if it ends
// first.
bool waits(int pid);

// Waits for the process to end; its exit status, or -1 when it did not exit normally.
int wait_exit(int pid);

// The built tools.
inline const std::string corvain = CORVAIN_PATH;
inline const std::string tamsel = TAMSEL_PATH;

// Whether the tools under test are the Windows build, run under Wine.
#if defined(WINDOWS_TOOLS)
inline constexpr bool windows_tools = true;
#else
inline constexpr bool windows_tools = false;
#endif

// Whether the tools under test are a Linux build for another processor, run under qemu-user.
#if defined(TOOL_LAUNCHER) && !defined(WINDOWS_TOOLS)
inline constexpr bool emulated_tools = true;
#else
inline constexpr bool emulated_tools = false;
#endif

// The words that start `program`: the launcher's before a built tool, none before any other.
std::vector<std::string> command(const std::string& program);

// `program` as a shell command word or words, quoted, for `sh -c`.
std::string shell_command(const std::string& program);

// An absolute Linux path as Windows programs under Wine name it, on the drive that holds
// the root.
std::string windows_path(const std::string& path);

// Runs a built tool with `arguments` from the system's command interpreter, which redirects
// its standard output as `redirection` says ("> name", ">> name"), as a user's would: sh on
// Linux, and Windows' cmd for the Windows build. (Under Wine, a file that Linux hands over as
// standard output has no volume, and no Windows program could tell it from another file.)
Outcome run_redirected(const std::string& tool, const std::vector<std::string>& arguments,
                       const std::string& redirection, const std::string& directory);

// Text that a tool wrote (to its standard output, or into a file given as standard output),
// as the tests spell it: UTF-8 with "\n" line ends. The Windows build writes its text without
// a console in code page 437 with "\r\n" line ends; any other line end or byte there fails the
// test, and the text is then given back unchanged. On Linux the text is already so.
std::string console_text(const std::string& written);

}  // namespace testing_support
