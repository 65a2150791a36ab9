// How an answer is read, typed in the dialogue or given on the command line: as a file name
// or as a decimal number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace dialogue {

// Blank, horizontal tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_white(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A terminal's line ends at a line feed, or at a carriage return when the terminal hands it
// over as it stands (raw mode, a Windows console without line input).
constexpr bool ends_line(int c) { return c == '\n' || c == '\r'; }

// A Reader offers `int peek()` (a byte as unsigned char, or a negative value at the end of
// the input) and `void take()`, which consumes the byte that peek() showed.

// What a word answer gave.
struct Word {
  enum class Kind { word, too_long, none };
  Kind kind = Kind::none;
  std::string text;  // the word, when kind is Kind::word
};

// A word: white space skipped, then every byte up to the next white space or the end.
// The white space that ends the word stays unread. Nothing at the end of the input. A word
// longer than `longest` is too long: its first `longest` + 1 bytes are read, and the rest
// stays unread.
template <class Reader>
Word read_word(Reader& in, std::size_t longest) {
  while (is_white(in.peek())) {
    in.take();
  }
  Word word;
  for (int c = in.peek(); c >= 0 && !is_white(c); c = in.peek()) {
    in.take();
    if (word.text.size() == longest) {
      return {Word::Kind::too_long, {}};
    }
    word.text.push_back(static_cast<char>(c));
  }
  if (!word.text.empty()) {
    word.kind = Word::Kind::word;
  }
  return word;
}

// What a number answer gave.
struct Number {
  enum class Kind { value, too_long, none };
  Kind kind = Kind::none;
  std::uint64_t value = 0;  // when kind is Kind::value
};

// The most characters a number's text may hold: its minus sign, if it has one, and its
// digits.
constexpr std::size_t longest_number = 63;

// A number: white space skipped, an optional sign, then decimal digits; the first byte
// that is not a digit stays unread. A minus sign negates the value modulo 2^64. None when
// there is no digit. Too long when the digits do not fit in 64 bits, or the text in
// longest_number characters: it is read up to the digit too many, and the rest stays
// unread.
template <class Reader>
Number read_number(Reader& in) {
  while (is_white(in.peek())) {
    in.take();
  }
  bool negative = false;
  if (const int sign = in.peek(); sign == '+' || sign == '-') {
    negative = sign == '-';
    in.take();
  }
  if (!is_digit(in.peek())) {
    return {};
  }
  constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  std::size_t length = negative ? 1 : 0;
  for (int c = in.peek(); is_digit(c); c = in.peek()) {
    in.take();
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (++length > longest_number || value > (largest - digit) / 10) {
      return {.kind = Number::Kind::too_long};
    }
    value = value * 10 + digit;
  }
  return {.kind = Number::Kind::value, .value = negative ? 0 - value : value};
}

// Reads a text from its start; peek() is negative past its end.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void take() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A name given as a command-line argument: the whole argument, with the white space at
// its two ends trimmed. No value for an argument that is empty or only white space.
std::optional<std::string> argument_name(std::string_view argument);

// A number given as a command-line argument; whatever follows the number is dropped.
std::optional<std::uint64_t> argument_number(std::string_view argument);

}  // namespace dialogue
