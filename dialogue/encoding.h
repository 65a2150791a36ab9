// The tools' texts in the character sets of consoles without UTF-8, and the rule that tells
// a locale's character set by its name.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "dialogue/platform.h"

namespace dialogue {

// UTF-8 text in code page 437: the letters of Spanish text as that code page has them, any
// other character outside ASCII as '?', and so each byte that starts no valid character.
std::string cp437_of(std::string_view utf8_text);

// The tools' texts are written in UTF-8; this gives their bytes in `code_page`: as they
// stand in UTF-8, or as the system gives them in any other (platform::in_code_page).
std::string encode(std::string_view utf8_text, platform::CodePage code_page);

// The same, a piece at a time: gives the code page 437 bytes of the characters at the start
// of `utf8_text` into `bytes` (never more than it holds) and takes them off the text. Takes
// no memory.
std::size_t cp437_next(std::string_view& utf8_text, std::span<char> bytes);

// The name of the locale whose character set the environment asks for, as the C library
// chooses it: LC_ALL, then LC_CTYPE, then LANG, the first that is set and not empty.
std::string_view ctype_locale_name();

// Whether a locale's name (such as "es_ES.UTF-8") names UTF-8 as its character set.
bool names_utf8(std::string_view locale_name);

}  // namespace dialogue
