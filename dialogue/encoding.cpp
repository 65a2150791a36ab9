#include "dialogue/encoding.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "utf16/utf8.h"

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

// A character in code page 437: ASCII as it stands, a letter of cp437_letters as the code
// page has it, any other as '?'.
char cp437_byte(char32_t code_point) {
  if (code_point < 0x80) {
    return static_cast<char>(code_point);
  }
  for (const auto& [letter, byte] : cp437_letters) {
    if (letter == code_point) {
      return static_cast<char>(byte);
    }
  }
  return '?';
}

}  // namespace

std::size_t cp437_next(std::string_view& utf8_text, std::span<char> bytes) {
  std::size_t made = 0;
  while (!utf8_text.empty() && made < bytes.size()) {
    // A byte that starts no valid character is a '?' of its own.
    const auto character = utf16::first_character(utf8_text);
    bytes[made++] = character ? cp437_byte(character->code) : '?';
    utf8_text.remove_prefix(character ? character->length : 1);
  }
  return made;
}

std::string_view ctype_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return "";
}

bool names_utf8(std::string_view locale_name) {
  std::string lower(locale_name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::string encode(std::string_view utf8_text, platform::CodePage code_page) {
  std::string all;
  in_pieces(utf8_text, code_page, [&all](std::string_view bytes) { all += bytes; });
  return all;
}

}  // namespace dialogue
