// UTF-8 and UTF-16, the form of text that Windows' wide calls take (one wchar_t a unit).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utf16/utf8.h"

namespace utf16 {

// The byte that stands in a name for what has no UTF-8 of its own: a lone surrogate, or
// bytes that are no text in the console's code page. No system call takes a name past a NUL
// byte, and the byte copy opens or creates no name that holds one: the name is refused.
// Anything that could be written in its place (U+FFFD, '?', the bytes as they came) could
// name another file, as NTFS allows lone surrogates in names.
constexpr char refused_byte = '\0';

// `utf8_text` in UTF-16; nothing when it is no valid UTF-8 (first_character).
std::optional<std::wstring> of_utf8(std::string_view utf8_text);

// UTF-16 as UTF-8, each lone surrogate as refused_byte.
std::string to_utf8(std::wstring_view text);

// How many UTF-16 units valid UTF-8 text takes: one a character, two beyond U+FFFF (a
// first byte from 0xF0 on).
std::size_t units_of(std::string_view utf8_text);

}  // namespace utf16
