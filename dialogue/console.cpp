#include "dialogue/console.h"

#include <string>

namespace dialogue {
namespace {

std::string with_line_ends(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      lines += platform::line_end;
    } else {
      lines.push_back(c);
    }
  }
  return lines;
}

}  // namespace

Console::Console(std::FILE* out) : Console(platform::console_code_page(), out) {}

Console::Console(platform::CodePage code_page, std::FILE* out) : code_page_(code_page), out_(out) {
  static_cast<void>(platform::prepare_output(out));
}

void Console::show(std::string_view utf8_text) {
  static_cast<void>(platform::write_text(out_, with_line_ends(utf8_text), code_page_));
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
