#include "dialogue/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <csignal>
#include <cstdlib>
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

// The name of the locale whose character set the environment asks for, as the C library
// chooses it: LC_ALL, then LC_CTYPE, then LANG, the first that is set and not empty.
std::string_view ctype_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return "";
}

}  // namespace

bool names_utf8(std::string_view locale_name) {
  std::string lower(locale_name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

Encoding console_encoding() {
  if (std::setlocale(LC_ALL, "") == nullptr) {
    // A locale that isn't installed leaves the program in the C locale; its name still
    // tells what the terminal shows.
    return names_utf8(ctype_locale_name()) ? Encoding::utf8 : Encoding::cp437;
  }
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? Encoding::utf8
                                                                  : Encoding::cp437;
}

void keep_failed_writes_as_errors() {
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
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

void Console::show_now(std::string_view utf8_text) {
  show(utf8_text);
  static_cast<void>(std::fflush(out_));
}

int Console::fail(std::string_view utf8_line) {
  show(utf8_line);
  return 1;
}

}  // namespace dialogue
