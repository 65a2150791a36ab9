#include "dialogue/console.h"

#include <array>

namespace dialogue {

Console::Console(std::FILE* out) : Console(platform::console_code_page(), out) {}

namespace {

// Standard output's buffer, when it is not a console: the C library would take one from the
// heap at the first line, once the files are open, where a run short of memory could only
// stop. One stream has it, for the life of the tool.
void give_own_buffer(std::FILE* out) {
  static std::array<char, BUFSIZ> buffer{};
  static bool given = false;
  if (out == stdout && !given) {
    given = std::setvbuf(out, buffer.data(), _IOFBF, buffer.size()) == 0;
  }
}

}  // namespace

Console::Console(platform::CodePage code_page, std::FILE* out)
    : code_page_(code_page), out_(out), shows_(!platform::is_disk(out)) {
  if (!platform::prepare_output(out)) {
    give_own_buffer(out);
  }
}

void Console::show(std::string_view utf8_text) {
  if (!shows_) {
    return;
  }
  // A line at a time, each "\n" as the system's line end.
  for (;;) {
    const std::size_t end = utf8_text.find('\n');
    static_cast<void>(platform::write_text(out_, utf8_text.substr(0, end), code_page_));
    if (end == std::string_view::npos) {
      return;
    }
    static_cast<void>(platform::write_text(out_, platform::line_end, code_page_));
    utf8_text.remove_prefix(end + 1);
  }
}

void Console::show_now(std::string_view utf8_text) {
  show(utf8_text);
  static_cast<void>(std::fflush(out_));
}

int Console::fail(std::string_view utf8_line) {
  show(utf8_line);
  return 1;
}

}  // namespace dialogue
