// UTF-8 a character at a time, and the surrogates that pair in UTF-16. Header-only: the
// console's text in code page 437 takes it on every system, which calls none of utf16's
// conversions outside Windows.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace utf16 {

constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The largest code point.
constexpr char32_t last_code_point = 0x10FFFF;

// A character and the bytes of UTF-8 it takes.
struct Character {
  char32_t code = 0;
  std::size_t length = 0;
};

// The character at the start of `utf8_text`; nothing when the text is empty or starts with
// no valid UTF-8: a byte out of place, a character cut short or written in more bytes than
// it takes, a surrogate, a value past U+10FFFF.
constexpr std::optional<Character> first_character(std::string_view utf8_text) {
  if (utf8_text.empty()) {
    return std::nullopt;
  }
  const auto lead = static_cast<unsigned char>(utf8_text.front());
  // The bits of the first byte, how many bytes the character takes, and the least value
  // that needs that many.
  char32_t code = 0;
  std::size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80U) {
    return Character{.code = lead, .length = 1};
  }
  if ((lead & 0xE0U) == 0xC0U) {
    code = lead & 0x1FU;
    length = 2;
    least = 0x80;
  } else if ((lead & 0xF0U) == 0xE0U) {
    code = lead & 0x0FU;
    length = 3;
    least = 0x800;
  } else if ((lead & 0xF8U) == 0xF0U) {
    code = lead & 0x07U;
    length = 4;
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (length > utf8_text.size()) {
    return std::nullopt;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const auto trail = static_cast<unsigned char>(utf8_text[k]);
    if ((trail & 0xC0U) != 0x80U) {
      return std::nullopt;
    }
    code = (code << 6U) | (trail & 0x3FU);
  }
  if (code < least || code > last_code_point || is_high_surrogate(code) || is_low_surrogate(code)) {
    return std::nullopt;
  }
  return Character{.code = code, .length = length};
}

}  // namespace utf16
