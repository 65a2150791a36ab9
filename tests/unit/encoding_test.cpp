// The tools' texts in the console's character set, and the locale names that tell it.
#include "dialogue/encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <string_view>

#include "dialogue/platform.h"

namespace {

TEST(Encoding, Cp437BytesForSpanishLetters) {
  using dialogue::encode;
  EXPECT_EQ(encode("extracción válida", dialogue::platform::cp437), "extracci\xA2n v\xA0lida");
  EXPECT_EQ(encode("áéíóúñ", dialogue::platform::cp437), "\xA0\x82\xA1\xA2\xA3\xA4");
  EXPECT_EQ(encode("inserción", dialogue::platform::utf8), "inserci\xC3\xB3n");
}

struct Cp437Case {
  std::string text;
  std::string bytes;
};

void PrintTo(const Cp437Case& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class Cp437 : public ::testing::TestWithParam<Cp437Case> {};

TEST_P(Cp437, GivesEachCharactersByte) {
  // All at once.
  std::string_view text = GetParam().text;
  std::string all(text.size(), '\0');
  all.resize(dialogue::cp437_next(text, all));
  EXPECT_EQ(all, GetParam().bytes);
  // A byte at a time, the text taken off as its characters are given.
  std::string_view rest = GetParam().text;
  std::string bytes;
  std::array<char, 1> one{};
  while (!rest.empty()) {
    ASSERT_EQ(dialogue::cp437_next(rest, one), 1U);
    bytes.push_back(one[0]);
  }
  EXPECT_EQ(bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Encoding, Cp437,
    ::testing::Values(Cp437Case{.text = "", .bytes = ""},
                      Cp437Case{.text = "plain text\r\n", .bytes = "plain text\r\n"},
                      Cp437Case{.text = "\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xB1\xC3\x91",
                                .bytes = "\xA0\x82\xA1\xA2\xA3\xA4\xA5"},
                      Cp437Case{.text = "\xC3\xBC\xC3\x89\xC2\xBF\xC2\xA1\xC2\xBA",
                                .bytes = "\x81\x90\xA8\xAD\xA7"},
                      // Any other character, whatever its length, is one '?'.
                      Cp437Case{.text = "\xC3\x80 \xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80",
                                .bytes = "? ? ? ?"},
                      // So is each byte that starts no character.
                      Cp437Case{.text = "\x80\xFF", .bytes = "??"},
                      Cp437Case{.text = "a\xC3", .bytes = "a?"},
                      Cp437Case{.text = "\xC3"
                                        "A",
                                .bytes = "?A"},
                      Cp437Case{.text = "\xE2\x82", .bytes = "??"}));

TEST(Encoding, Cp437GivesNoMoreThanItsBufferHolds) {
  std::string_view text = "a\xC3\xB1o \xE2\x82\xAC.";
  std::array<char, 2> two{};
  ASSERT_EQ(dialogue::cp437_next(text, two), 2U);
  EXPECT_EQ(std::string(two.data(), 2), "a\xA4");
  EXPECT_EQ(text, "o \xE2\x82\xAC.");
  ASSERT_EQ(dialogue::cp437_next(text, two), 2U);
  EXPECT_EQ(std::string(two.data(), 2), "o ");
  ASSERT_EQ(dialogue::cp437_next(text, two), 2U);
  EXPECT_EQ(std::string(two.data(), 2), "?.");
  EXPECT_EQ(text, "");
  EXPECT_EQ(dialogue::cp437_next(text, two), 0U);
}

struct LocaleCase {
  std::string name;
  bool utf8;
};

void PrintTo(const LocaleCase& c, std::ostream* os) { *os << "'" << c.name << "'"; }

class LocaleName : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleName, NamesUtf8) { EXPECT_EQ(dialogue::names_utf8(GetParam().name), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(
    Encoding, LocaleName,
    ::testing::Values(LocaleCase{"es_ES.UTF-8", true}, LocaleCase{"es_ES.utf8", true},
                      LocaleCase{"C.UTF-8", true}, LocaleCase{"en_US.Utf-8@euro", true},
                      LocaleCase{"UTF8", true}, LocaleCase{"utf-8", true}, LocaleCase{"", false},
                      LocaleCase{"C", false}, LocaleCase{"POSIX", false},
                      LocaleCase{"es_ES", false}, LocaleCase{"es_ES.ISO-8859-1", false},
                      LocaleCase{"es_ES@euro", false}, LocaleCase{"en_US.UTF-16", false},
                      LocaleCase{"utf_8", false}, LocaleCase{"es_ES.UTF 8", false}));

}  // namespace
