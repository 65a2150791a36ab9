// The tools' texts in the character sets of consoles without UTF-8, and the rule that tells
// a locale's character set by its name.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "dialogue/platform.h"

namespace dialogue {

// The tools' texts are written in UTF-8; this hands their bytes in `code_page` to `take`, a
// piece at a time, as the console writes them: as they stand in UTF-8, or as the system
// gives them in any other (platform::next_in_code_page). Takes no memory of its own.
template <class Take>
void in_pieces(std::string_view utf8_text, platform::CodePage code_page, Take take) {
  if (code_page == platform::utf8) {
    take(utf8_text);
    return;
  }
  std::array<char, platform::piece_bytes> bytes{};
  while (!utf8_text.empty()) {
    const std::size_t made = platform::next_in_code_page(utf8_text, code_page, bytes);
    take(std::string_view(bytes.data(), made));
  }
}

// All of the bytes of `utf8_text` in `code_page` at once, as in_pieces gives them.
std::string encode(std::string_view utf8_text, platform::CodePage code_page);

// Gives the code page 437 bytes of the characters at the start of `utf8_text` into `bytes`
// (never more than it holds) and takes them off the text: the letters of Spanish text as
// that code page has them, any other character outside ASCII as '?', and so each byte that
// starts no valid character. Takes no memory.
std::size_t cp437_next(std::string_view& utf8_text, std::span<char> bytes);

// The name of the locale whose character set the environment asks for, as the C library
// chooses it: LC_ALL, then LC_CTYPE, then LANG, the first that is set and not empty.
std::string_view ctype_locale_name();

// Whether a locale's name (such as "es_ES.UTF-8") names UTF-8 as its character set.
bool names_utf8(std::string_view locale_name);

}  // namespace dialogue
