#include "dialogue/console.h"

#include <string>

namespace dialogue {
namespace {

// The text with the system's line ends.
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

Console::Console(platform::CodePage code_page, std::FILE* out)
    : code_page_(code_page), out_(out), console_(platform::prepare_output(out)) {}

void Console::show(std::string_view utf8_text) {
  const std::string text = with_line_ends(utf8_text);
  if (console_ && platform::show_on_console(out_, text)) {
    return;
  }
  const std::string bytes = platform::encode(text, code_page_);
  // Standard output is the only channel a tool has: there is nowhere to report its failure.
  static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), out_));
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
