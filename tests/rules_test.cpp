#include "dialogue/rules.h"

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
  // Worked out from `value`, so it must stay declared after it: members are initialised in order
  // of declaration. A number too long has no value either, so those cases have to name their kind.
  NumberKind kind = value ? NumberKind::value : NumberKind::none;
};

// GoogleTest finds this by its name and prints a case with it; the cut to 30 characters keeps the
// long runs of zeros short.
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
  // With no value expected, only the kind and the rest are checked, not what number.value holds.
  if (GetParam().value) {
    EXPECT_EQ(number.value, GetParam().value);
  }
  EXPECT_EQ(rest(reader), GetParam().left);
}

constexpr std::uint64_t largest = UINT64_MAX;

INSTANTIATE_TEST_SUITE_P(
    Answers, NumberRule,
    ::testing::Values(
        NumberCase{"25", 25, ""}, NumberCase{"+25", 25, ""},
        NumberCase{" \t\n\v\f\r42 next", 42, " next"}, NumberCase{"25kb", 25, "kb"},
        NumberCase{"0x10", 0, "x10"}, NumberCase{"-1", largest, ""}, NumberCase{"-0", 0, ""},
        NumberCase{"-5000000000", 0 - 5000000000ULL, ""},
        NumberCase{"5000000000", 5000000000ULL, ""}, NumberCase{"4294967296", 4294967296ULL, ""},
        NumberCase{"18446744073709551615", largest, ""},
        // Too long: read no further than the digit too many.
        NumberCase{"18446744073709551616 next", std::nullopt, " next", NumberKind::too_long},
        NumberCase{"99999999999999999999999", std::nullopt, "999", NumberKind::too_long},
        NumberCase{std::string(62, '0') + "7", 7, ""},
        NumberCase{"+" + std::string(62, '0') + "7", 7, ""},
        NumberCase{"-" + std::string(62, '0') + "7 next", std::nullopt, " next",
                   NumberKind::too_long},
        NumberCase{std::string(80, '0') + "7", std::nullopt, std::string(16, '0') + "7",
                   NumberKind::too_long},
        NumberCase{"abc", std::nullopt, "abc"}, NumberCase{"-", std::nullopt, ""},
        NumberCase{"+x", std::nullopt, "x"}, NumberCase{"- 5", std::nullopt, " 5"},
        NumberCase{"", std::nullopt, ""}, NumberCase{"   ", std::nullopt, ""}));

using Kind = dialogue::Word::Kind;

// The kind is always given, since an empty word goes with both `none` and `too_long`.
struct WordCase {
  std::string text;
  Kind kind;
  std::string word;
  std::string left;
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << "'" << c.text.substr(0, 30) << "'"; }

class WordRule : public ::testing::TestWithParam<WordCase> {};

// The lengths 300 and 301 in the table below depend on this limit and must change with it.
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
    ::testing::Values(WordCase{"  a.bin  rest", Kind::word, "a.bin", "  rest"},
                      WordCase{"\r\nname\n", Kind::word, "name", "\n"},
                      WordCase{std::string(300, 'n'), Kind::word, std::string(300, 'n'), ""},
                      // Too long: read no further than its first byte too many.
                      WordCase{std::string(301, 'n') + " next", Kind::too_long, "", " next"},
                      WordCase{" " + std::string(300, 'n') + "xyz next", Kind::too_long, "",
                               "yz next"},
                      WordCase{"\xFF\x01", Kind::word, "\xFF\x01", ""},
                      WordCase{" \t\n", Kind::none, "", ""}, WordCase{"", Kind::none, "", ""}));

// Unlike read_word, this keeps white space inside the name and trims only the ends; if nothing
// remains, there is no name.
TEST(ArgumentRules, NameIsWholeArgumentTrimmed) {
  EXPECT_EQ(dialogue::argument_name("my file.bin"), "my file.bin");
  EXPECT_EQ(dialogue::argument_name(" \t a b \n"), "a b");
  EXPECT_EQ(dialogue::argument_name(std::string(200, 'x')), std::string(200, 'x'));
  EXPECT_EQ(dialogue::argument_name(""), std::nullopt);
  EXPECT_EQ(dialogue::argument_name(" \t "), std::nullopt);
}

// The optional doesn't tell a missing number from one too long: "kb" and 2^64 both give nullopt.
TEST(ArgumentRules, NumberDropsWhatFollows) {
  EXPECT_EQ(dialogue::argument_number("25kb"), 25U);
  EXPECT_EQ(dialogue::argument_number(" 7 8"), 7U);
  EXPECT_EQ(dialogue::argument_number("kb"), std::nullopt);
  EXPECT_EQ(dialogue::argument_number(""), std::nullopt);
  EXPECT_EQ(dialogue::argument_number("18446744073709551616"), std::nullopt);
}

}  // namespace
