#include "dialogue/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstring>
#include <utility>

namespace dialogue {
namespace {

// The letters of Spanish text outside ASCII, as code points and as code page 437 bytes.
constexpr std::array<std::pair<char32_t, unsigned char>, 12> cp437_letters{{
    {U'á', 0xA0},
    {U'é', 0x82},
    {U'í', 0xA1},
    {U'ó', 0xA2},
    {U'ú', 0xA3},
    {U'ñ', 0xA4},
    {U'Ñ', 0xA5},
    {U'ü', 0x81},
    {U'É', 0x90},
    {U'¿', 0xA8},
    {U'¡', 0xAD},
    {U'º', 0xA7},
}};

char cp437_byte(char32_t code_point) {
  for (const auto& [letter, byte] : cp437_letters) {
    if (letter == code_point) {
      return static_cast<char>(byte);
    }
  }
  return '?';
}

}  // namespace

Encoding console_encoding() {
  // Without the environment's locale the program stays in the C locale: code page 437.
  static_cast<void>(std::setlocale(LC_ALL, ""));
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? Encoding::utf8
                                                                  : Encoding::cp437;
}

std::string encode(std::string_view utf8_text, Encoding encoding) {
  if (encoding == Encoding::utf8) {
    return std::string(utf8_text);
  }
  std::string bytes;
  bytes.reserve(utf8_text.size());
  for (std::size_t i = 0; i < utf8_text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8_text[i]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
    } else if ((lead & 0xE0U) == 0xC0U && i + 1 < utf8_text.size()) {
      const auto trail = static_cast<unsigned char>(utf8_text[++i]);
      bytes.push_back(cp437_byte(static_cast<char32_t>(((lead & 0x1FU) << 6U) | (trail & 0x3FU))));
    } else {
      bytes.push_back('?');
    }
  }
  return bytes;
}

Console::Console(std::FILE* out) : Console(console_encoding(), out) {}

Console::Console(Encoding encoding, std::FILE* out) : encoding_(encoding), out_(out) {
  if (isatty(fileno(out_)) != 0) {
    // Left buffered if that fails; the text still arrives, only later.
    static_cast<void>(std::setvbuf(out_, nullptr, _IONBF, 0));
  }
}

void Console::show(std::string_view utf8_text) {
  const std::string bytes = encode(utf8_text, encoding_);
  // Standard output is the only channel a tool has: there is nowhere to report its failure.
  static_cast<void>(std::fwrite(bytes.data(), 1, bytes.size(), out_));
}

int Console::fail(std::string_view utf8_line) {
  show(utf8_line);
  return 1;
}

}  // namespace dialogue
