/*
 * Converts names and text between UTF-8 and UTF-16, and counts units without converting. The two
 * directions treat bad input differently: of_utf8 gives up on the whole text at the first invalid
 * character, while to_utf8 always returns a string and marks each lone surrogate in it. units_of
 * checks nothing and relies on its input being valid.
 */
#include "utf16/utf16.h"

namespace utf16 {

std::optional<std::wstring> of_utf8(std::string_view utf8_text) {
  std::wstring units;
  // The byte count is enough: one to three bytes give one unit, and four give two.
  units.reserve(utf8_text.size());
  while (!utf8_text.empty()) {
    const auto character = first_character(utf8_text);
    if (!character) {
      return std::nullopt;
    }
    char32_t code = character->code;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
      // 0xDE00.
      code -= 0x10000;
      units.push_back(static_cast<wchar_t>(0xD800 + (code >> 10U)));
      units.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FFU)));
    } else {
      units.push_back(static_cast<wchar_t>(code));
    }
    utf8_text.remove_prefix(character->length);
  }
  return units;
}

std::string to_utf8(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<char32_t>(text[i]);
    if (is_high_surrogate(code) && i + 1 < text.size() &&
        is_low_surrogate(static_cast<char32_t>(text[i + 1]))) {
      // Undoes the split above, so D83D DE00 gives 0x1F600 again; the extra step of `i` passes the
      // low half.
      code = 0x10000 + ((code - 0xD800) << 10U) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (is_high_surrogate(code) || is_low_surrogate(code)) {
      // Only this unit is replaced; the one after it is then read on its own.
      bytes.push_back(refused_byte);
      continue;
    }
    if (code < 0x80) {
      bytes.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      bytes.push_back(static_cast<char>(0xC0 | (code >> 6U)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    } else if (code < 0x10000) {
      bytes.push_back(static_cast<char>(0xE0 | (code >> 12U)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6U) & 0x3FU)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    } else {
      bytes.push_back(static_cast<char>(0xF0 | (code >> 18U)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 12U) & 0x3FU)));
      bytes.push_back(static_cast<char>(0x80 | ((code >> 6U) & 0x3FU)));
      bytes.push_back(static_cast<char>(0x80 | (code & 0x3FU)));
    }
  }
  return bytes;
}

std::size_t units_of(std::string_view utf8_text) {
  std::size_t units = 0;
  for (const char c : utf8_text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) are skipped, so a character counts once, at its first byte.
    if ((byte & 0xC0U) != 0x80U) {
      units += byte >= 0xF0U ? 2 : 1;
    }
  }
  return units;
}

}  // namespace utf16
