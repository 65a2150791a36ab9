#include "dialogue/reading.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using dialogue::TextReader;

using NumberKind = dialogue::Number::Kind;

struct NumberCase {
  std::string text;
  std::optional<std::uint64_t> value;
  std::string left;  // what stays unread after the answer
  NumberKind kind = value ? NumberKind::value : NumberKind::none;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << "'" << c.text.substr(0, 30) << "'"; }

class NumberRule : public ::testing::TestWithParam<NumberCase> {};

std::string rest(TextReader& reader) {
  std::string left;
  for (int c = reader.peek(); c >= 0; c = reader.peek()) {
    left.push_back(static_cast<char>(c));
    reader.take();
  }
  return left;
}

TEST_P(NumberRule, ReadsValueAndLeavesTheRest) {
  TextReader reader(GetParam().text);
  const dialogue::Number number = dialogue::read_number(reader);
  EXPECT_EQ(number.kind, GetParam().kind);
  if (GetParam().value) {
    EXPECT_EQ(number.value, GetParam().value);
  }
  EXPECT_EQ(rest(reader), GetParam().left);
}

constexpr std::uint64_t largest = UINT64_MAX;

INSTANTIATE_TEST_SUITE_P(
    Answers, NumberRule,
    ::testing::Values(NumberCase{.text = "25", .value = 25, .left = ""},
                      NumberCase{.text = "+25", .value = 25, .left = ""},
                      NumberCase{.text = " \t\n\v\f\r42 next", .value = 42, .left = " next"},
                      NumberCase{.text = "25kb", .value = 25, .left = "kb"},
                      NumberCase{.text = "0x10", .value = 0, .left = "x10"},
                      NumberCase{.text = "-1", .value = largest, .left = ""},
                      NumberCase{.text = "-0", .value = 0, .left = ""},
                      NumberCase{.text = "-5000000000", .value = 0 - 5000000000ULL, .left = ""},
                      NumberCase{.text = "5000000000", .value = 5000000000ULL, .left = ""},
                      NumberCase{.text = "4294967296", .value = 4294967296ULL, .left = ""},
                      NumberCase{.text = "18446744073709551615", .value = largest, .left = ""},
                      // Too long: read no further than the digit too many.
                      NumberCase{.text = "18446744073709551616 next",
                                 .value = std::nullopt,
                                 .left = " next",
                                 .kind = NumberKind::too_long},
                      NumberCase{.text = "99999999999999999999999",
                                 .value = std::nullopt,
                                 .left = "999",
                                 .kind = NumberKind::too_long},
                      NumberCase{.text = std::string(62, '0') + "7", .value = 7, .left = ""},
                      NumberCase{.text = "+" + std::string(62, '0') + "7", .value = 7, .left = ""},
                      NumberCase{.text = "-" + std::string(62, '0') + "7 next",
                                 .value = std::nullopt,
                                 .left = " next",
                                 .kind = NumberKind::too_long},
                      NumberCase{.text = std::string(80, '0') + "7",
                                 .value = std::nullopt,
                                 .left = std::string(16, '0') + "7",
                                 .kind = NumberKind::too_long},
                      NumberCase{.text = "abc", .value = std::nullopt, .left = "abc"},
                      NumberCase{.text = "-", .value = std::nullopt, .left = ""},
                      NumberCase{.text = "+x", .value = std::nullopt, .left = "x"},
                      NumberCase{.text = "- 5", .value = std::nullopt, .left = " 5"},
                      NumberCase{.text = "", .value = std::nullopt, .left = ""},
                      NumberCase{.text = "   ", .value = std::nullopt, .left = ""}));

using Kind = dialogue::Word::Kind;

struct WordCase {
  std::string text;
  Kind kind;
  std::string word;
  std::string left;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << "'" << c.text.substr(0, 30) << "'"; }

class WordRule : public ::testing::TestWithParam<WordCase> {};

constexpr std::size_t longest_word = 300;

TEST_P(WordRule, ReadsUpToWhiteSpace) {
  TextReader reader(GetParam().text);
  const dialogue::Word word = dialogue::read_word(reader, longest_word);
  EXPECT_EQ(word.kind, GetParam().kind);
  EXPECT_EQ(word.text, GetParam().word);
  EXPECT_EQ(rest(reader), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WordRule,
    ::testing::Values(
        WordCase{.text = "  a.bin  rest", .kind = Kind::word, .word = "a.bin", .left = "  rest"},
        WordCase{.text = "\r\nname\n", .kind = Kind::word, .word = "name", .left = "\n"},
        WordCase{.text = std::string(300, 'n'),
                 .kind = Kind::word,
                 .word = std::string(300, 'n'),
                 .left = ""},
        // Too long: read no further than its first byte too many.
        WordCase{.text = std::string(301, 'n') + " next",
                 .kind = Kind::too_long,
                 .word = "",
                 .left = " next"},
        WordCase{.text = " " + std::string(300, 'n') + "xyz next",
                 .kind = Kind::too_long,
                 .word = "",
                 .left = "yz next"},
        WordCase{.text = "\xFF\x01", .kind = Kind::word, .word = "\xFF\x01", .left = ""},
        WordCase{.text = " \t\n", .kind = Kind::none, .word = "", .left = ""},
        WordCase{.text = "", .kind = Kind::none, .word = "", .left = ""}));

TEST(ArgumentRules, NameIsWholeArgumentTrimmed) {
  EXPECT_EQ(dialogue::argument_name("my file.bin"), "my file.bin");
  EXPECT_EQ(dialogue::argument_name(" \t a b \n"), "a b");
  EXPECT_EQ(dialogue::argument_name(std::string(200, 'x')), std::string(200, 'x'));
  EXPECT_EQ(dialogue::argument_name(""), std::nullopt);
  EXPECT_EQ(dialogue::argument_name(" \t "), std::nullopt);
}

TEST(ArgumentRules, NumberDropsWhatFollows) {
  EXPECT_EQ(dialogue::argument_number("25kb"), 25U);
  EXPECT_EQ(dialogue::argument_number(" 7 8"), 7U);
  EXPECT_EQ(dialogue::argument_number("kb"), std::nullopt);
  EXPECT_EQ(dialogue::argument_number(""), std::nullopt);
  EXPECT_EQ(dialogue::argument_number("18446744073709551616"), std::nullopt);
}

}  // namespace
