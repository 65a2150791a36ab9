#include "utf16/utf16.h"

namespace utf16 {
namespace {

bool high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One character's bytes after its first: how many, and the least value they may give.
struct Sequence {
  std::size_t length = 0;
  char32_t bits = 0;
  char32_t least = 0;
};

std::optional<Sequence> sequence(unsigned char lead) {
  if (lead < 0x80U) {
    return Sequence{1, lead, 0};
  }
  if ((lead & 0xE0U) == 0xC0U) {
    return Sequence{2, lead & 0x1FU, 0x80};
  }
  if ((lead & 0xF0U) == 0xE0U) {
    return Sequence{3, lead & 0x0FU, 0x800};
  }
  if ((lead & 0xF8U) == 0xF0U) {
    return Sequence{4, lead & 0x07U, 0x10000};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::wstring> of_utf8(std::string_view utf8_text) {
  std::wstring units;
  units.reserve(utf8_text.size());
  for (std::size_t i = 0; i < utf8_text.size();) {
    const auto found = sequence(static_cast<unsigned char>(utf8_text[i]));
    if (!found || found->length > utf8_text.size() - i) {
      return std::nullopt;
    }
    char32_t code = found->bits;
    for (std::size_t k = 1; k < found->length; ++k) {
      const auto trail = static_cast<unsigned char>(utf8_text[i + k]);
      if ((trail & 0xC0U) != 0x80U) {
        return std::nullopt;
      }
      code = (code << 6U) | (trail & 0x3FU);
    }
    if (code < found->least || code > 0x10FFFF || high_surrogate(code) || low_surrogate(code)) {
      return std::nullopt;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<wchar_t>(0xD800 + (code >> 10U)));
      units.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FFU)));
    } else {
      units.push_back(static_cast<wchar_t>(code));
    }
    i += found->length;
  }
  return units;
}

std::string to_utf8(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<char32_t>(text[i]);
    if (high_surrogate(code) && i + 1 < text.size() &&
        low_surrogate(static_cast<char32_t>(text[i + 1]))) {
      code = 0x10000 + ((code - 0xD800) << 10U) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (high_surrogate(code) || low_surrogate(code)) {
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
    if ((byte & 0xC0U) != 0x80U) {
      units += byte >= 0xF0U ? 2 : 1;
    }
  }
  return units;
}

}  // namespace utf16
