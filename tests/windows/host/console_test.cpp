// Both tools on Wine's own console, through a pseudo-terminal: the dialogue as a person at
// a Windows console sees and answers it, and the wait for Enter before a console of the
// tool's own closes. Started straight from a terminal, a tool under Wine is the only
// process on its console, as after a double click in Explorer; started by cmd, it shares
// the console with cmd, as in a cmd or PowerShell window.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "lines.h"
#include "scratch.h"
#include "wine_console.h"

namespace {

using namespace std::chrono_literals;
using wine_console::Console;

using testing_support::lines::cannot_create;
using testing_support::lines::cannot_open;
using testing_support::lines::crlf;
using testing_support::lines::extract_count;
using testing_support::lines::extract_destination;
using testing_support::lines::extract_offset;
using testing_support::lines::extract_source;
using testing_support::lines::insert_offset;
using testing_support::lines::insert_source;
using testing_support::lines::insert_target;
using testing_support::lines::no_value;
using testing_support::lines::prompt;

const std::string pause = crlf(testing_support::lines::press_enter);
// The last lines of an extraction that reaches its count, as the console shows them.
const std::string extraction =
    crlf(testing_support::lines::extracting_text + testing_support::lines::extraction_done);

class WindowsConsole : public testing_support::Scratch {
 protected:
  // Waits for each prompt and checks that the next one is not shown yet, then types the
  // answer and Enter.
  static void answer(Console& console,
                     const std::vector<std::pair<std::string, std::string>>& dialogue) {
    for (std::size_t i = 0; i < dialogue.size(); ++i) {
      const auto& [prompt, typed] = dialogue[i];
      ASSERT_TRUE(console.shows(prompt)) << console.drawn();
      ASSERT_TRUE(console.reads_keys());
      if (i + 1 < dialogue.size()) {
        EXPECT_EQ(wine_console::visible(console.drawn()).find(dialogue[i + 1].first),
                  std::string::npos)
            << console.drawn();
      }
      ASSERT_TRUE(console.type(typed + "\r"));
    }
  }

  // Waits for `last_lines` and the line that asks for Enter after them, types Enter, and
  // gives the exit status.
  static int leave(Console& console, const std::string& last_lines) {
    EXPECT_TRUE(console.shows(last_lines + "\r\n" + pause)) << console.drawn();
    EXPECT_TRUE(console.reads_keys());
    EXPECT_TRUE(console.type("\r"));
    return console.exit_status();
  }

  // The names of the files in the folder.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path(""))) {
      found.insert(entry.path().filename().string());
    }
    return found;
  }

  // Whether the tool ended by itself, having drawn no line that asks for Enter.
  static bool ends_without_waiting(Console& console) {
    const bool ended = console.ends_within(testing_support::patience);
    EXPECT_EQ(wine_console::visible(console.drawn()).find(testing_support::lines::press_enter_text),
              std::string::npos)
        << console.drawn();
    return ended;
  }
};

TEST_F(WindowsConsole, CorvainShowsEachPromptBeforeItsAnswerIsTyped) {
  write("source", "0123456789");
  Console console(CORVAIN_PATH, {}, path(""));
  EXPECT_TRUE(console.shows(
      crlf(testing_support::lines::corvain_title + "\n" + testing_support::lines::maker)))
      << console.drawn();
  answer(console, {{prompt(extract_source), "source"},
                   {prompt(extract_destination), "block"},
                   {prompt(extract_offset), "2"},
                   {prompt(extract_count), "3"}});
  EXPECT_EQ(leave(console, extraction), 0);
  EXPECT_EQ(read("block"), "234");
}

TEST_F(WindowsConsole, TamselTakesATypedNameOutsideAscii) {
  write("target", "ABCDE");
  write("\u00f1and\u00fa", "xy");
  Console console(TAMSEL_PATH, {}, path(""));
  answer(console, {{prompt(insert_target), "target"},
                   {prompt(insert_source), "\u00f1and\u00fa"},
                   {prompt(insert_offset), "1"}});
  EXPECT_EQ(leave(console, crlf(testing_support::lines::inserting_text +
                                testing_support::lines::insertion_done)),
            0);
  EXPECT_EQ(read("target"), "AxyDE");
}

TEST_F(WindowsConsole, TypedNameOutsideTheCodePageIsTakenAsTyped) {
  // Through the console's code page (437), "\u0151" would arrive as its look-alike "o" and
  // name the other file.
  write("source", "XY");
  write("Godel.bin", "precious");
  Console console(CORVAIN_PATH, {}, path(""));
  answer(console, {{prompt(extract_source), "source"},
                   {prompt(extract_destination), "G\u0151del.bin"},
                   {prompt(extract_offset), "0"},
                   {prompt(extract_count), "2"}});
  EXPECT_EQ(leave(console, testing_support::lines::extraction_done_text), 0);
  EXPECT_EQ(read("G\u0151del.bin"), "XY");
  EXPECT_EQ(read("Godel.bin"), "precious");
}

TEST_F(WindowsConsole, FailureLineIsShownWhateverTheCodePage) {
  write("source", "abc");
  struct FailureCase {
    std::vector<std::string> arguments;
    std::string line;
  };
  const std::vector<FailureCase> cases{
      {.arguments = {"missing", "block", "0", "1"}, .line = crlf(cannot_open)},
      {.arguments = {"source", "block", "x", "1"}, .line = crlf(no_value(extract_offset))},
  };
  for (const FailureCase& c : cases) {
    Console console(CORVAIN_PATH, c.arguments, path(""));
    EXPECT_EQ(leave(console, c.line), 1);
    EXPECT_FALSE(exists("block"));
  }
}

TEST_F(WindowsConsole, WithoutLineInputNothingAfterTheLastAnswerIsWaitedFor) {
  // Each key arrives as it is typed, Enter as "\r" alone: the last answer's line may have
  // ended, or may not be over yet.
  std::string corvain = "Z:" + std::string(CORVAIN_PATH);
  std::replace(corvain.begin(), corvain.end(), '/', '\\');
  write("source", "0123456789");
  for (const std::string& typed :
       {std::string("source\rblock\r2\r3\r"), std::string("source block 2 3 ")}) {
    SCOPED_TRACE(typed);
    std::filesystem::remove(path("block"));
    Console console(KEYS_PATH, {corvain}, path(""));
    ASSERT_TRUE(console.shows(prompt(extract_source))) << console.drawn();
    ASSERT_TRUE(console.reads_keys());
    ASSERT_TRUE(console.type(typed));
    const bool ended = console.shows(extraction);
    EXPECT_TRUE(ended) << console.drawn();
    if (ended) {
      EXPECT_EQ(console.exit_status(), 0);
    }
    EXPECT_EQ(read("block"), "234");
  }
}

TEST_F(WindowsConsole, OwnConsoleWaitsForEnterWhateverTheRunsEnd) {
  write("source", "0123456789");
  struct PauseCase {
    std::vector<std::string> arguments;
    std::string last_lines;
    std::string typed;  // before Enter: dropped, or Ctrl+Z, the end of the input
    int status;
  };
  const std::vector<PauseCase> cases{
      {.arguments = {"source", "block", "2", "3"},
       .last_lines = "\r\n" + extraction + "\r\n",
       .typed = "",
       .status = 0},
      {.arguments = {"missing", "block", "0", "1"},
       .last_lines = crlf(cannot_open + "\n"),
       .typed = "block 0 1",
       .status = 1},
      {.arguments = {"source", "block", "0", "-"},
       .last_lines = crlf(no_value(extract_count) + "\n"),
       .typed = "\x1a",
       .status = 1},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    std::filesystem::remove(path("block"));
    Console console(CORVAIN_PATH, c.arguments, path(""));
    ASSERT_TRUE(console.shows(c.last_lines + pause)) << console.drawn();
    ASSERT_TRUE(console.reads_keys());
    ASSERT_TRUE(console.type(c.typed));
    EXPECT_FALSE(console.ends_within(1s)) << console.drawn();
    ASSERT_TRUE(console.type("\r"));
    ASSERT_TRUE(console.ends_within(testing_support::patience)) << console.drawn();
    EXPECT_EQ(console.exit_status(), c.status);
    EXPECT_EQ(exists("block"), c.status == 0);
  }
}

TEST_F(WindowsConsole, WithoutLineInputEnterEndsTheWait) {
  // The tool alone on a console whose line input is off: Enter arrives as "\r" alone, and
  // ends the wait as it ends an answer. What is typed before it is dropped.
  write("source", "0123456789");
  struct KeysCase {
    std::vector<std::string> arguments;
    std::string answers;  // typed in the dialogue
    std::string last_lines;
    int status;
  };
  const std::vector<KeysCase> cases{
      {.arguments = {"source", "block", "2", "3"},
       .answers = "",
       .last_lines = extraction,
       .status = 0},
      {.arguments = {}, .answers = "source\rblock\r2\r3\r", .last_lines = extraction, .status = 0},
      {.arguments = {"missing", "block", "0", "1"},
       .answers = "",
       .last_lines = crlf(cannot_open),
       .status = 1},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.answers + ::testing::PrintToString(c.arguments));
    std::filesystem::remove(path("block"));
    std::vector<std::string> arguments{"--alone", testing_support::windows_path(CORVAIN_PATH)};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    Console console(KEYS_PATH, arguments, path(""));
    if (!c.answers.empty()) {
      ASSERT_TRUE(console.shows(prompt(extract_source))) << console.drawn();
      ASSERT_TRUE(console.reads_keys());
      ASSERT_TRUE(console.type(c.answers));
    }
    ASSERT_TRUE(console.shows(c.last_lines + "\r\n" + pause)) << console.drawn();
    ASSERT_TRUE(console.reads_keys());
    ASSERT_TRUE(console.type("x y"));
    EXPECT_FALSE(console.ends_within(1s)) << console.drawn();
    ASSERT_TRUE(console.type("\r"));
    ASSERT_TRUE(console.ends_within(10s)) << console.drawn();
    EXPECT_EQ(console.exit_status(), c.status);
    ASSERT_EQ(exists("block"), c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(read("block"), "234");
    }
  }
}

TEST_F(WindowsConsole, EnterTypedBeforeTheWaitDoesNotEndIt) {
  write("source", "0123456789");
  Console console(CORVAIN_PATH, {}, path(""));
  answer(console, {{prompt(extract_source), "source block 2"}});
  // A second Enter typed at once, while the tool is still at work.
  ASSERT_TRUE(console.shows(prompt(extract_count))) << console.drawn();
  ASSERT_TRUE(console.type("3\r\r"));
  ASSERT_TRUE(console.shows(extraction + "\r\n" + pause)) << console.drawn();
  EXPECT_FALSE(console.ends_within(1s)) << console.drawn();
  EXPECT_EQ(leave(console, ""), 0);
  EXPECT_EQ(read("block"), "234");
}

TEST_F(WindowsConsole, SharedConsoleDoesNotWait) {
  write("source", "0123456789");
  struct SharedCase {
    std::string source;
    std::string line;
    int status;
  };
  const std::vector<SharedCase> cases{
      {.source = "source", .line = extraction, .status = 0},
      {.source = "missing", .line = crlf(cannot_open), .status = 1},
  };
  for (const SharedCase& c : cases) {
    Console console(
        "cmd", {"/c", testing_support::windows_path(CORVAIN_PATH), c.source, "block", "2", "3"},
        path(""));
    EXPECT_TRUE(console.shows(c.line)) << console.drawn();
    ASSERT_TRUE(ends_without_waiting(console)) << console.drawn();
    EXPECT_EQ(console.exit_status(), c.status);
  }
  EXPECT_EQ(read("block"), "234");
}

TEST_F(WindowsConsole, RedirectedStreamDoesNotWait) {
  write("source", "0123456789");
  write("empty", "");
  Console from_file(CORVAIN_PATH, {"source", "block", "2", "3"}, path(""),
                    {.input_file = path("empty"), .output_file = ""});
  EXPECT_TRUE(from_file.shows(extraction)) << from_file.drawn();
  ASSERT_TRUE(ends_without_waiting(from_file)) << from_file.drawn();
  EXPECT_EQ(from_file.exit_status(), 0);

  Console into_file(CORVAIN_PATH, {"source", "block", "1", "2"}, path(""),
                    {.input_file = "", .output_file = path("out")});
  ASSERT_TRUE(ends_without_waiting(into_file)) << into_file.drawn();
  EXPECT_EQ(into_file.exit_status(), 0);
  // Written as bytes, in the console's code page, 437: "\xA2" is "\u00f3".
  EXPECT_EQ(read("out"), crlf(testing_support::lines::extracting +
                              testing_support::lines::extraction_done_cp437));
  EXPECT_EQ(read("block"), "12");
}

// Line input hands a typed line over once Enter ends it, one read's buffer of 4096 UTF-16
// units at a time; what the last answer's line holds past the answers is no one's, whatever
// it holds. Left in the console, cmd would run it as a command once the tool ends, and on a
// console of the tool's own its Enter would end the wait for Enter at once. Ctrl+Z ends the
// input only at the start of a line, and the rest of that line goes with it.
TEST_F(WindowsConsole, RestOfALongLastAnswerLineIsDropped) {
  const std::string answers = "source block 2 3";
  const std::string command = "type nul > injected.txt";
  const std::string blanks = std::string(4200, ' ');
  // Ctrl+Z as the first unit of the line's second read.
  const std::string ctrl_z_second = std::string(4096 - answers.size(), ' ') + "\x1a";
  struct LongLineCase {
    std::string typed;  // before Enter
    bool shared;        // with cmd, which reads the console after the tool
    bool copied;        // or refused for its first answer
  };
  const std::vector<LongLineCase> cases{
      {.typed = answers + blanks + command, .shared = true, .copied = true},
      {.typed = answers + blanks + command, .shared = false, .copied = true},
      // The line's "\r" is the last unit of the first read, its "\n" the first of the next.
      {.typed = answers + std::string(4095 - answers.size(), ' '), .shared = false, .copied = true},
      {.typed = answers + ctrl_z_second + blanks + command, .shared = true, .copied = true},
      {.typed = answers + ctrl_z_second + blanks + command, .shared = false, .copied = true},
      {.typed = "\x1a" + blanks + command, .shared = true, .copied = false},
      {.typed = "\x1a" + blanks + command, .shared = false, .copied = false},
  };
  write("source", "0123456789");
  for (const LongLineCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.typed.size()) +
                 (c.typed.front() == '\x1a' ? " from Ctrl+Z" : "") +
                 (c.shared ? " with cmd" : " alone"));
    std::filesystem::remove(path("block"));
    std::filesystem::remove(path("injected.txt"));
    // cmd /k runs the tool, then reads its own commands from the console.
    const std::vector<std::string> in_cmd{"/k", testing_support::windows_path(CORVAIN_PATH)};
    Console console(c.shared ? "cmd" : CORVAIN_PATH, c.shared ? in_cmd : std::vector<std::string>{},
                    path(""));
    ASSERT_TRUE(console.shows(prompt(extract_source))) << console.drawn();
    ASSERT_TRUE(console.reads_keys());
    ASSERT_TRUE(console.type(c.typed + "\r"));
    const std::string last_line = c.copied ? extraction : crlf(no_value(extract_source));
    if (c.shared) {
      ASSERT_TRUE(console.shows(last_line)) << console.drawn();
      // cmd reads its next line: what the console still held, then this.
      ASSERT_TRUE(console.type("exit\r"));
      ASSERT_TRUE(console.ends_within(testing_support::patience)) << console.drawn();
      EXPECT_EQ(console.exit_status(), 0);
    } else {
      ASSERT_TRUE(console.shows(last_line + "\r\n" + pause)) << console.drawn();
      EXPECT_FALSE(console.ends_within(1s)) << console.drawn();
      EXPECT_EQ(leave(console, ""), c.copied ? 0 : 1);
    }
    EXPECT_EQ(exists("block"), c.copied);
    if (c.copied) {
      EXPECT_EQ(read("block"), "234");
    }
    EXPECT_FALSE(exists("injected.txt"));
  }
}

// Without line input the keys arrive as they are typed, a pasted text all at once: the rest
// of the last answer's line is dropped to its end, and the lines after it are left to the
// next reader, here cmd, once the program that turned line input off (keys) gives the
// console back.
TEST_F(WindowsConsole, WithoutLineInputTheRestOfTheLastAnswersLineAloneIsDropped) {
  const std::string blanks = std::string(5000, ' ');
  const std::string injected = "type nul > injected.txt";
  const std::string next_line = "type nul > next.txt\r";
  struct PastedCase {
    std::string pasted;
    bool copied;     // or refused for its first answer
    bool next_line;  // a line follows the answers' line
  };
  const std::vector<PastedCase> cases{
      {.pasted = "source block 2 3" + blanks + injected + "\r", .copied = true, .next_line = false},
      {.pasted = "source block 2 3\r" + next_line, .copied = true, .next_line = true},
      {.pasted = "source block 2 3" + blanks + injected + "\r" + next_line,
       .copied = true,
       .next_line = true},
      // Ctrl+Z within a line is text, whichever read of the line it begins; at its start it
      // ends the input, and the line with it.
      {.pasted =
           "source block 2 3 " + std::string(300, '\x1a') + blanks + injected + "\r" + next_line,
       .copied = true,
       .next_line = true},
      {.pasted = "\x1a" + blanks + injected + "\r" + next_line, .copied = false, .next_line = true},
  };
  write("source", "0123456789");
  std::string prompt_of_cmd = testing_support::windows_path(path(""));
  prompt_of_cmd.back() = '>';
  for (const PastedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.pasted.size()) + (c.next_line ? " and a line" : ""));
    for (const char* name : {"block", "injected.txt", "next.txt"}) {
      std::filesystem::remove(path(name));
    }
    write("pasted", c.pasted);
    // cmd runs keys, then says whether the tool failed, then reads its own commands.
    Console console("cmd",
                    {"/k", testing_support::windows_path(KEYS_PATH), "--paste", "pasted",
                     testing_support::windows_path(CORVAIN_PATH), "&", "if", "errorlevel", "1",
                     "echo", "status-1"},
                    path(""));
    // cmd's prompt, once keys has ended. The tool's lines are not looked for: without line
    // input nothing is echoed, and its last line may wrap.
    ASSERT_TRUE(console.shows(prompt_of_cmd)) << console.drawn();
    ASSERT_TRUE(console.reads_keys());
    ASSERT_TRUE(console.type("exit\r"));
    ASSERT_TRUE(console.ends_within(testing_support::patience)) << console.drawn();
    EXPECT_EQ(console.exit_status(), 0);
    EXPECT_EQ(wine_console::visible(console.drawn()).find("status-1") == std::string::npos,
              c.copied)
        << console.drawn();
    EXPECT_EQ(exists("block"), c.copied);
    if (c.copied) {
      EXPECT_EQ(read("block"), "234");
    }
    EXPECT_FALSE(exists("injected.txt"));
    EXPECT_EQ(exists("next.txt"), c.next_line);
  }
}

// Redirected answers are read in the console's code page. Bytes that are no text in it name
// no file, never another one: 20127 (US-ASCII) reads 0xE9 as "i" without saying so. UTF-7
// (65000) takes its names as any other code page does, whichever of its ways to write a
// character they take (a backslash and "_" as they stand or in base64), and no byte above 0x7F.
TEST_F(WindowsConsole, RedirectedNamesAreTakenOnlyAsTheCodePagesText) {
  struct CodePageCase {
    std::string code_page;
    std::string answers;  // the redirected input, in that code page
    std::string block;    // the file the answers name, when the run makes it
    int status;
  };
  const std::vector<CodePageCase> cases{
      {.code_page = "20127", .answers = "source caf\xE9.bin 2 3", .block = "", .status = 1},
      {.code_page = "20127", .answers = "source block 2 3", .block = "block", .status = 0},
      {.code_page = "65000", .answers = "source block 2 3", .block = "block", .status = 0},
      {.code_page = "65000",
       .answers = "source caf+AOk-.bin 2 3",
       .block = "caf\u00e9.bin",
       .status = 0},
      {.code_page = "65000", .answers = "source caf\xE9.bin 2 3", .block = "", .status = 1},
      {.code_page = "65000",
       .answers = "source my_file.bin 2 3",
       .block = "my_file.bin",
       .status = 0},
      {.code_page = "65000", .answers = "source sub\\f.bin 2 3", .block = "sub/f.bin", .status = 0},
      {.code_page = "65000",
       .answers = "source sub+AFw-f+AF8-g.bin 2 3",
       .block = "sub/f_g.bin",
       .status = 0},
  };
  write("source", "0123456789");
  std::filesystem::create_directory(path("sub"));
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.code_page + ": " + c.answers);
    write("cafi.bin", "precious");
    write("answers", c.answers);
    Console console("cmd",
                    {"/c", "chcp", c.code_page, ">nul", "&",
                     testing_support::windows_path(CORVAIN_PATH), "<", "answers"},
                    path(""));
    ASSERT_TRUE(console.ends_within(testing_support::patience)) << console.drawn();
    EXPECT_EQ(console.exit_status(), c.status) << console.drawn();
    std::set<std::string> files{"answers", "cafi.bin", "source", "sub"};
    if (!c.block.empty()) {
      EXPECT_EQ(read(c.block), "234");
      files.insert(c.block.substr(0, c.block.find('/')));
    }
    EXPECT_EQ(names(), files);
    EXPECT_EQ(read("cafi.bin"), "precious");
    if (!c.block.empty()) {
      std::filesystem::remove(path(c.block));
    }
  }
}

// A file that a run makes goes away when the run ends before it gives the file a byte,
// however the run ends: here by Ctrl+C, while the source, the console, is read. Once the
// file holds bytes, it stays. Meanwhile no other run writes into it: Wine, unlike Windows,
// would open a file marked to go away, and the other run's block would go with it.
TEST_F(WindowsConsole, InterruptedRunLeavesNoFileItMadeEmpty) {
  struct InterruptCase {
    std::string tool;
    std::vector<std::string> arguments;
    std::string shown;  // once the file is made
    std::string typed;  // the source's bytes, read before Ctrl+C
    std::string left;   // in the file, which stays when they are not empty
  };
  const std::vector<InterruptCase> cases{
      {.tool = CORVAIN_PATH,
       .arguments = {"CON", "new", "0", "10"},
       .shown = testing_support::lines::extracting_text,
       .typed = "",
       .left = ""},
      {.tool = TAMSEL_PATH,
       .arguments = {"new", "CON", "2"},
       .shown = testing_support::lines::inserting_text,
       .typed = "",
       .left = ""},
      {.tool = CORVAIN_PATH,
       .arguments = {"CON", "new", "0", "10"},
       .shown = testing_support::lines::extracting_text,
       .typed = "ab\r",
       .left = "ab\r\n"},
  };
  write("other", "block");
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.at(1) + " " + c.typed);
    std::filesystem::remove(path("new"));
    Console console(c.tool, c.arguments, path(""));
    ASSERT_TRUE(console.shows(c.shown)) << console.drawn();
    ASSERT_TRUE(exists("new")) << "made, and open";
    {
      Console second("cmd", {"/c", testing_support::windows_path(TAMSEL_PATH), "new", "other", "4"},
                     path(""));
      ASSERT_TRUE(second.ends_within(testing_support::patience)) << second.drawn();
      EXPECT_NE(wine_console::visible(second.drawn()).find(crlf(cannot_create)), std::string::npos)
          << second.drawn();
      EXPECT_EQ(second.exit_status(), 1);
      ASSERT_EQ(read("new"), "");
    }
    ASSERT_TRUE(console.reads_keys());
    ASSERT_TRUE(console.type(c.typed));
    // The run holds at its next read of the console once it has written what it read.
    while (read("new") != c.left) {
      ASSERT_FALSE(console.ends_within(10ms)) << console.drawn();
    }
    ASSERT_TRUE(console.type("\x03"));
    ASSERT_TRUE(ends_without_waiting(console)) << console.drawn();
    // Wine's server removes a file marked so once it has closed the ended run's handles,
    // which may be after the run's process is gone.
    const auto deadline = std::chrono::steady_clock::now() + testing_support::patience;
    while (c.left.empty() && exists("new") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(exists("new"), !c.left.empty());
    if (!c.left.empty()) {
      EXPECT_EQ(read("new"), c.left);
    }
  }
}

}  // namespace
