#include "dialogue/console.h"

namespace dialogue {

Console::Console(std::FILE* out) : Console(platform::console_code_page(), out) {}

Console::Console(platform::CodePage code_page, std::FILE* out) : code_page_(code_page), out_(out) {
  static_cast<void>(platform::prepare_output(out));
}

void Console::show(std::string_view utf8_text) {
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
