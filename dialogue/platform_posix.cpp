#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dialogue/encoding.h"
#include "dialogue/platform.h"
#include "dialogue/process.h"
#include "dialogue/reading.h"
#include "posix_calls/interrupted.h"
#include "posix_calls/waiting_read.h"

namespace dialogue::platform {

// Standard input's offset beyond 4 GiB on 32-bit systems too: the build sets
// _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == sizeof(std::int64_t), "off_t must hold a 64-bit file offset");

const std::string_view line_end = "\n";

// PATH_MAX counts the terminating NUL.
const std::size_t longest_name = PATH_MAX - 1;

void hold_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      // The lowest free descriptor: this one. Nothing else is open yet.
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) {
        static_cast<void>(::close(null));
      }
    }
  }
}

void keep_failed_writes_as_errors() {
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

// A locale name that no system has installed.
constexpr const char* never_installed = "xx_XX.blocktools-none";

// UTF-8 when the locale's character set is UTF-8, code page 437 otherwise; only the
// category of characters is read, the one the tools use. A locale that isn't installed
// leaves the program in the C locale; its name still tells what the terminal shows. A C
// library that takes even a name no system has (musl takes every name, and gives every
// locale but C and POSIX UTF-8) knows no other character set, so its answer says nothing of
// the terminal's: there the name is all there is to judge by, as for a locale that isn't
// installed. That is asked only where it could change the answer, a UTF-8 locale whose name
// doesn't say so, and the category is then set from the environment again.
CodePage console_code_page() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    return names_utf8(ctype_locale_name()) ? utf8 : cp437;
  }
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
    return cp437;
  }
  if (names_utf8(ctype_locale_name())) {
    return utf8;
  }
  if (std::setlocale(LC_CTYPE, never_installed) == nullptr) {
    return utf8;
  }
  static_cast<void>(std::setlocale(LC_CTYPE, ""));
  return cp437;
}

// Code page 437 is the one other character set of a terminal here (write_text writes it
// without this).
std::size_t next_in_code_page(std::string_view& utf8_text, CodePage /*code_page*/,
                              std::span<char, piece_bytes> bytes) {
  return cp437_next(utf8_text, bytes);
}

bool prepare_output(std::FILE* out) {
  if (isatty(fileno(out)) == 0) {
    return false;
  }
  // Left buffered if that fails; the text still arrives, only later.
  static_cast<void>(std::setvbuf(out, nullptr, _IONBF, 0));
  return true;
}

bool is_disk(std::FILE* out) {
  struct stat status {};
  return ::fstat(fileno(out), &status) == 0 && S_ISBLK(status.st_mode);
}

// A terminal has no call of its own for text: its bytes are written as they stand in UTF-8,
// and otherwise in code page 437 a piece at a time, through a buffer of its own.
bool write_text(std::FILE* out, std::string_view utf8_text, CodePage code_page) {
  if (code_page == utf8) {
    static_cast<void>(std::fwrite(utf8_text.data(), 1, utf8_text.size(), out));
    return false;
  }
  std::array<char, piece_bytes> bytes{};
  while (!utf8_text.empty()) {
    const std::size_t made = cp437_next(utf8_text, bytes);
    static_cast<void>(std::fwrite(bytes.data(), 1, made, out));
  }
  return false;
}

Input standard_input() { return STDIN_FILENO; }

std::size_t read_input(Input input, char* buffer, std::size_t size) {
  const ssize_t got = posix_calls::read_waiting(input, buffer, size);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t read_ready(Input input, char* buffer, std::size_t size) {
  pollfd ready{.fd = input, .events = POLLIN, .revents = 0};
  const int found = posix_calls::again_if_interrupted([&] { return ::poll(&ready, 1, 0); });
  if (found != 1 || (ready.revents & POLLIN) == 0) {
    return 0;
  }
  return read_input(input, buffer, size);
}

std::int64_t input_offset(Input input) { return ::lseek(input, 0, SEEK_CUR); }

void set_input_offset(Input input, std::int64_t offset) {
  static_cast<void>(::lseek(input, static_cast<off_t>(offset), SEEK_SET));
}

bool is_terminal(Input input) { return isatty(input) != 0; }

// A terminal that edits lines hands a line over at its line feed or at one of the terminal's
// other line ends (EOL, EOL2), and a carriage return typed there is a character of the line
// (after Ctrl+V, or under -icrnl, where Enter gives it and Ctrl+J ends the line); without
// line editing, Enter's carriage return ends it too (ends_line).
bool ends_typed_line(Input input, char byte) {
  termios modes{};
  if (::tcgetattr(input, &modes) != 0 || (modes.c_lflag & ICANON) == 0) {
    return ends_line(byte);
  }
  const auto is = [byte](cc_t end) {
    return end != _POSIX_VDISABLE && static_cast<cc_t>(byte) == end;
  };
  return byte == '\n' || is(modes.c_cc[VEOL]) || is(modes.c_cc[VEOL2]);
}

// read_word has kept the name within longest_name already.
std::optional<std::string> typed_name(std::string bytes) { return bytes; }

// A terminal stays open when a program run on it ends.
void wait_if_console_closes(const std::function<void()>& /*ask*/) {}

}  // namespace dialogue::platform

namespace dialogue {

std::vector<std::string> command_line(int argc, const char* const* argv) {
  return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

}  // namespace dialogue
