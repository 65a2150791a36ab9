// The dialogue's standard input on this system's files and pipes: the byte order mark that
// may start it, and where it is left for its next reader. A file is read in blocks and set
// back, a pipe a byte at a time; both leave the input just past the last byte looked at.
// The terminal's own case: the end-to-end terminal tests.
#include "dialogue/console_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dialogue/platform.h"
#include "dialogue/reading.h"

namespace {

namespace platform = dialogue::platform;

enum class InputKind { file, pipe };

// An input that holds `bytes` from its start, as the dialogue is given it.
class Input {
 public:
  Input(InputKind kind, const std::string& bytes) {
    if (kind == InputKind::file) {
      file_.reset(std::tmpfile());
      if (file_ != nullptr) {
        fd_ = fileno(file_.get());
        put(fd_, bytes);
        rewound_ = ::lseek(fd_, 0, SEEK_SET) == 0;
      }
      return;
    }
    int ends[2] = {-1, -1};
    if (::pipe(ends) == 0) {
      fd_ = ends[0];
      put(ends[1], bytes);
      static_cast<void>(::close(ends[1]));
      rewound_ = true;
    }
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (file_ == nullptr && fd_ >= 0) {
      static_cast<void>(::close(fd_));
    }
  }

  bool ready() const { return fd_ >= 0 && rewound_ && put_all_; }
  platform::Input fd() const { return fd_; }

  // What the input's next reader reads.
  std::string rest() const {
    std::string bytes;
    char block[4096];
    for (ssize_t got = 0; (got = ::read(fd_, block, sizeof block)) > 0;) {
      bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  void put(int fd, const std::string& bytes) {
    put_all_ = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  struct Close {
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
  };
  std::unique_ptr<std::FILE, Close> file_;
  int fd_ = -1;
  bool rewound_ = false;
  bool put_all_ = false;
};

const char* name_of(InputKind kind) { return kind == InputKind::file ? "file" : "pipe"; }

// Every byte the dialogue is given, to the end of the input.
std::string all_of(dialogue::ConsoleInput& reader) {
  std::string bytes;
  for (int c = reader.peek(); c >= 0; c = reader.peek()) {
    bytes.push_back(static_cast<char>(c));
    reader.take();
  }
  return bytes;
}

struct MarkCase {
  std::string input;
  std::string text;  // what the dialogue reads of it
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << "'" << c.input << "'"; }

class ByteOrderMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ByteOrderMark, AtTheStartIsNoPartOfTheText) {
  for (const InputKind kind : {InputKind::file, InputKind::pipe}) {
    const Input input(kind, GetParam().input);
    ASSERT_TRUE(input.ready()) << name_of(kind);
    dialogue::ConsoleInput reader(input.fd());
    EXPECT_EQ(all_of(reader), GetParam().text) << name_of(kind);
    reader.leave_rest();
  }
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleInput, ByteOrderMark,
    ::testing::Values(MarkCase{.input = "\xEF\xBB\xBF"
                                        "ab",
                               .text = "ab"},
                      MarkCase{.input = "\xEF\xBB\xBF", .text = ""},
                      MarkCase{.input = "", .text = ""}, MarkCase{.input = "ab", .text = "ab"},
                      // Only the first: a second one is the text's.
                      MarkCase{.input = "\xEF\xBB\xBF\xEF\xBB\xBF", .text = "\xEF\xBB\xBF"},
                      // Anywhere else, it is the text's.
                      MarkCase{.input = "a\xEF\xBB\xBF", .text = "a\xEF\xBB\xBF"},
                      MarkCase{.input = " \xEF\xBB\xBF", .text = " \xEF\xBB\xBF"},
                      // The start of one, then not: its bytes are given back, then the rest.
                      MarkCase{.input = "\xEF", .text = "\xEF"},
                      MarkCase{.input = "\xEF\xBB", .text = "\xEF\xBB"},
                      MarkCase{.input = "\xEF\xBB"
                                        "x",
                               .text = "\xEF\xBB"
                                       "x"},
                      MarkCase{.input = "\xEF\xEF\xBB\xBF", .text = "\xEF\xEF\xBB\xBF"},
                      MarkCase{.input = "\xEF\xBB\xEF\xBB\xBF", .text = "\xEF\xBB\xEF\xBB\xBF"}));

// The answers read, each a word ('w') or a number ('n'), as the dialogue reads them.
std::vector<std::string> answers_of(dialogue::ConsoleInput& reader, const std::string& reads) {
  std::vector<std::string> answers;
  for (const char read : reads) {
    if (read == 'w') {
      const dialogue::Word word = dialogue::read_word(reader, platform::longest_name);
      answers.push_back(word.kind == dialogue::Word::Kind::too_long ? "too long" : word.text);
    } else {
      const dialogue::Number number = dialogue::read_number(reader);
      answers.push_back(number.kind == dialogue::Number::Kind::value ? std::to_string(number.value)
                        : number.kind == dialogue::Number::Kind::too_long ? "too long"
                                                                          : "");
    }
  }
  return answers;
}

struct RestCase {
  std::string input;
  std::string reads;
  std::vector<std::string> answers;
  std::string rest;  // what the input's next reader reads
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << "'" << c.input << "'"; }

class LeftForTheNextReader : public ::testing::TestWithParam<RestCase> {};

TEST_P(LeftForTheNextReader, JustPastTheLastByteLookedAt) {
  for (const InputKind kind : {InputKind::file, InputKind::pipe}) {
    const Input input(kind, GetParam().input);
    ASSERT_TRUE(input.ready()) << name_of(kind);
    {
      dialogue::ConsoleInput reader(input.fd());
      EXPECT_EQ(answers_of(reader, GetParam().reads), GetParam().answers) << name_of(kind);
      reader.leave_rest();
      EXPECT_EQ(input.rest(), GetParam().rest) << name_of(kind);
    }
    if (kind == InputKind::file) {
      // Once left, the input is the next reader's: the reader's end sets nothing back.
      EXPECT_EQ(platform::input_offset(input.fd()),
                static_cast<std::int64_t>(GetParam().input.size()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleInput, LeftForTheNextReader,
    ::testing::Values(
        // The byte that ended the answer was looked at: the rest starts after it.
        RestCase{.input = "ab cd", .reads = "w", .answers = {"ab"}, .rest = "cd"},
        RestCase{.input = "ab\ncd\n", .reads = "w", .answers = {"ab"}, .rest = "cd\n"},
        RestCase{.input = "in.bin out.bin 12 34 rest",
                 .reads = "wwnn",
                 .answers = {"in.bin", "out.bin", "12", "34"},
                 .rest = "rest"},
        RestCase{.input = "12x rest", .reads = "n", .answers = {"12"}, .rest = " rest"},
        RestCase{.input = "12", .reads = "n", .answers = {"12"}, .rest = ""},
        RestCase{.input = "ab", .reads = "w", .answers = {"ab"}, .rest = ""},
        RestCase{.input = "  \n", .reads = "w", .answers = {""}, .rest = ""},
        RestCase{.input = "x 5", .reads = "n", .answers = {""}, .rest = " 5"},
        RestCase{.input = std::string(21, '9') + " rest",
                 .reads = "n",
                 .answers = {"too long"},
                 .rest = "9 rest"},
        // A byte order mark first is no answer's, and no rest's.
        RestCase{.input = "\xEF\xBB\xBF"
                          "ab cd",
                 .reads = "w",
                 .answers = {"ab"},
                 .rest = "cd"},
        // The start of one, then not, is the answer's: the byte that told it was looked at.
        RestCase{.input = "\xEF\xBB rest", .reads = "w", .answers = {"\xEF\xBB"}, .rest = "rest"},
        RestCase{.input = "\xEF\xBB"
                          "x rest",
                 .reads = "w",
                 .answers = {"\xEF\xBB"
                             "x"},
                 .rest = "rest"},
        RestCase{.input = "\xEF\xBB"
                          "x rest",
                 .reads = "n",
                 .answers = {""},
                 .rest = " rest"}));

TEST(ConsoleInput, AFileIsSetBackAcrossItsBlocks) {
  // Longer than the block a file is read in, and begun at an offset of its own.
  const std::string blanks(100000, ' ');
  const Input input(InputKind::file, "skip:" + blanks + "ab 12 rest");
  ASSERT_TRUE(input.ready());
  ASSERT_EQ(::lseek(input.fd(), 5, SEEK_SET), 5);
  dialogue::ConsoleInput reader(input.fd());
  EXPECT_EQ(answers_of(reader, "wn"), (std::vector<std::string>{"ab", "12"}));
  reader.leave_rest();
  EXPECT_EQ(platform::input_offset(input.fd()), static_cast<std::int64_t>(5 + blanks.size() + 6));
  EXPECT_EQ(input.rest(), "rest");
}

TEST(ConsoleInput, ItsEndLeavesTheRestWhenTheReadingWasNotEnded) {
  for (const InputKind kind : {InputKind::file, InputKind::pipe}) {
    const Input input(kind, "ab cd");
    ASSERT_TRUE(input.ready()) << name_of(kind);
    {
      dialogue::ConsoleInput reader(input.fd());
      EXPECT_EQ(answers_of(reader, "w"), std::vector<std::string>{"ab"}) << name_of(kind);
    }
    EXPECT_EQ(input.rest(), "cd") << name_of(kind);
  }
}

}  // namespace
