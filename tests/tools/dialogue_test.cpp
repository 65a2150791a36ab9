// The dialogue of both tools, end to end: the answers on one line or on several, in any
// blanks and line ends.
#include <filesystem>
#include <optional>

#include "lines.h"
#include "scratch.h"

namespace {

using testing_support::lines::extracting;
using testing_support::lines::extraction_done;
using testing_support::lines::inserting;
using testing_support::lines::insertion_done;

using testing_support::corvain;
using testing_support::Outcome;
using testing_support::tamsel;

class Dialogue : public testing_support::Scratch {};

TEST_F(Dialogue, AnswersOnOneLineOrSeveral) {
  struct Answers {
    const std::string& program;
    std::string source;
    std::optional<std::string> before;  // what the written file holds first; none: no file
    std::string input;
    std::string out;
    std::string written;  // the file the answers name
    std::string expected;
  };
  const std::string extraction_out = testing_support::lines::corvain_banner +
                                     testing_support::lines::corvain_prompts + extracting +
                                     extraction_done;
  const std::string insertion_out = testing_support::lines::tamsel_banner +
                                    testing_support::lines::tamsel_prompts + inserting +
                                    insertion_done;
  const std::vector<Answers> cases{
      {.program = corvain,
       .source = "0123456789",
       .before = std::nullopt,
       .input = "source block 2 3",
       .out = extraction_out,
       .written = "block",
       .expected = "234"},
      {.program = corvain,
       .source = "0123456789",
       .before = std::nullopt,
       .input = "  source\nblock\r\n\n2\n3\n",
       .out = extraction_out,
       .written = "block",
       .expected = "234"},
      {.program = corvain,
       .source = "0123456789",
       .before = std::nullopt,
       .input = "source\tblock +2 3kb\n",
       .out = extraction_out,
       .written = "block",
       .expected = "234"},
      // A byte order mark that an editor wrote before the answers is no part of them.
      {.program = corvain,
       .source = "0123456789",
       .before = std::nullopt,
       .input = "\xEF\xBB\xBFsource block 2 3",
       .out = extraction_out,
       .written = "block",
       .expected = "234"},
      {.program = tamsel,
       .source = "xy",
       .before = "ABCDE",
       .input = "target source 2",
       .out = insertion_out,
       .written = "target",
       .expected = "ABxyE"},
      {.program = tamsel,
       .source = "xy",
       .before = "ABCDE",
       .input = "target\n  source\r\n3kb\n",
       .out = insertion_out,
       .written = "target",
       .expected = "ABCxy"},
  };
  for (const Answers& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    write("source", c.source);
    std::filesystem::remove(path(c.written));
    if (c.before) {
      write(c.written, *c.before);
    }
    const Outcome result = run_dialogue(c.program, c.input);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read(c.written), c.expected);
  }
}

}  // namespace
