// UTF-8 and UTF-16 as file names cross between them: the Windows build's names in its wide
// calls, its command line and its console. Portable code, run on every system (wchar_t
// holds one UTF-16 unit either way).
#include "utf16/utf16.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "utf16/utf8.h"

namespace {

// UTF-16 units, as numbers: no literal is read past its end ("\xD800a" is one unit).
std::wstring units(std::initializer_list<char32_t> values) {
  std::wstring text;
  for (const char32_t value : values) {
    text.push_back(static_cast<wchar_t>(value));
  }
  return text;
}

struct TextCase {
  std::string utf8;
  std::wstring utf16;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << "'" << c.utf8 << "'"; }

class BothWays : public ::testing::TestWithParam<TextCase> {};

TEST_P(BothWays, Utf8AndUtf16AreTheSameText) {
  EXPECT_EQ(utf16::of_utf8(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(utf16::to_utf8(GetParam().utf16), GetParam().utf8);
  EXPECT_EQ(utf16::units_of(GetParam().utf8), GetParam().utf16.size());
}

INSTANTIATE_TEST_SUITE_P(
    Utf16, BothWays,
    ::testing::Values(
        TextCase{"", L""}, TextCase{"plain.bin", L"plain.bin"},
        TextCase{std::string("a\0b", 3), units({'a', 0, 'b'})}, TextCase{"\x7F", units({0x7F})},
        // Each length of UTF-8, at its two ends.
        TextCase{"\xC2\x80", units({0x80})}, TextCase{"\u00f1", units({0xF1})},
        TextCase{"\xDF\xBF", units({0x7FF})}, TextCase{"\xE0\xA0\x80", units({0x800})},
        TextCase{"\xED\x9F\xBF", units({0xD7FF})}, TextCase{"\xEE\x80\x80", units({0xE000})},
        TextCase{"\xEF\xBF\xBF", units({0xFFFF})},
        // Beyond U+FFFF, a pair of surrogates.
        TextCase{"\xF0\x90\x80\x80", units({0xD800, 0xDC00})},
        TextCase{"\xF0\x9F\x98\x80.bin", units({0xD83D, 0xDE00, '.', 'b', 'i', 'n'})},
        TextCase{"\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},
        TextCase{"\u00f1and\u00fa \u0416\u0443\u043a",
                 units({0xF1, 'a', 'n', 'd', 0xFA, ' ', 0x416, 0x443, 0x43A})}));

struct InvalidCase {
  std::string what;
  std::string utf8;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.what; }

class NoUtf8 : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(NoUtf8, IsNoText) {
  EXPECT_EQ(utf16::of_utf8(GetParam().utf8), std::nullopt);
  EXPECT_EQ(utf16::of_utf8("name " + GetParam().utf8 + " rest"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Utf16, NoUtf8,
    ::testing::Values(
        InvalidCase{.what = "a trailing byte first", .utf8 = "\x80"},
        InvalidCase{.what = "a byte no character starts with", .utf8 = "\xF8\x88\x80\x80\x80"},
        InvalidCase{.what = "0xFF", .utf8 = "\xFF"},
        InvalidCase{.what = "a character cut short", .utf8 = "\xE2\x82"},
        InvalidCase{.what = "a first byte without its trail", .utf8 = "\xC3"},
        InvalidCase{.what = "a trail that is no trailing byte", .utf8 = "\xC3\x41"},
        InvalidCase{.what = "an overlong NUL", .utf8 = "\xC0\x80"},
        InvalidCase{.what = "an overlong slash", .utf8 = "\xC0\xAF"},
        InvalidCase{.what = "an overlong three-byte character", .utf8 = "\xE0\x9F\xBF"},
        InvalidCase{.what = "an overlong four-byte character", .utf8 = "\xF0\x8F\xBF\xBF"},
        InvalidCase{.what = "a high surrogate", .utf8 = "\xED\xA0\x80"},
        InvalidCase{.what = "a low surrogate", .utf8 = "\xED\xBF\xBF"},
        InvalidCase{.what = "a pair of surrogates, each in UTF-8",
                    .utf8 = "\xED\xA0\xBD\xED\xB8\x80"},
        InvalidCase{.what = "past U+10FFFF", .utf8 = "\xF4\x90\x80\x80"},
        InvalidCase{.what = "a first byte past U+10FFFF", .utf8 = "\xF5\x80\x80\x80"}));

TEST(Utf16, LoneSurrogatesBecomeTheRefusedByte) {
  // The byte that names no file: no system call reads a name past it.
  EXPECT_EQ(utf16::refused_byte, '\0');
  const std::string refused(1, utf16::refused_byte);
  EXPECT_EQ(utf16::to_utf8(units({0xD800})), refused);
  EXPECT_EQ(utf16::to_utf8(units({0xDFFF})), refused);
  EXPECT_EQ(utf16::to_utf8(units({0xD800, '.', 'b', 'i', 'n'})), refused + ".bin");
  EXPECT_EQ(utf16::to_utf8(units({'x', 0xDC00})), "x" + refused);
  // Two high halves, or a low half before a high one, are no pair.
  EXPECT_EQ(utf16::to_utf8(units({0xD800, 0xD800})), refused + refused);
  EXPECT_EQ(utf16::to_utf8(units({0xDC00, 0xD800})), refused + refused);
  // Of two high halves before a low one, the first is lone and the second pairs.
  EXPECT_EQ(utf16::to_utf8(units({0xD83D, 0xD83D, 0xDE00})), refused + "\xF0\x9F\x98\x80");
}

TEST(Utf16, SurrogateHalvesAreTold) {
  EXPECT_FALSE(utf16::is_high_surrogate(0xD7FF));
  EXPECT_TRUE(utf16::is_high_surrogate(0xD800));
  EXPECT_TRUE(utf16::is_high_surrogate(0xDBFF));
  EXPECT_FALSE(utf16::is_high_surrogate(0xDC00));
  EXPECT_FALSE(utf16::is_low_surrogate(0xDBFF));
  EXPECT_TRUE(utf16::is_low_surrogate(0xDC00));
  EXPECT_TRUE(utf16::is_low_surrogate(0xDFFF));
  EXPECT_FALSE(utf16::is_low_surrogate(0xE000));
}

TEST(Utf16, FirstCharacterTakesItsBytes) {
  struct Step {
    std::string text;
    std::optional<char32_t> code;
    std::size_t length = 0;
  };
  for (const Step& step : std::vector<Step>{
           {"", std::nullopt},
           {"ab", U'a', 1},
           {"\u00f1x", U'\u00f1', 2},
           {"\u20ac", U'\u20ac', 3},
           {"\xF0\x9F\x98\x80z", U'\U0001F600', 4},
           {"\x80", std::nullopt},
           {"\xC3", std::nullopt},
           {"\xE0\x80\x80", std::nullopt},
           {"\xED\xA0\x80", std::nullopt},
       }) {
    const auto character = utf16::first_character(step.text);
    ASSERT_EQ(character.has_value(), step.code.has_value()) << step.text;
    if (character) {
      EXPECT_EQ(character->code, *step.code) << step.text;
      EXPECT_EQ(character->length, step.length) << step.text;
    }
  }
}

}  // namespace
