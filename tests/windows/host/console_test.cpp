// Both tools on Wine's own console, through a pseudo-terminal: the dialogue as a person at
// a Windows console sees and answers it.
#include <algorithm>
#include <filesystem>
#include <string>

#include "scratch.h"
#include "wine_console.h"

namespace {

using wine_console::Console;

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
};

TEST_F(WindowsConsole, CorvainShowsEachPromptBeforeItsAnswerIsTyped) {
  write("source", "0123456789");
  Console console(CORVAIN_PATH, {}, path(""));
  EXPECT_TRUE(
      console.shows("Corvain 1.0 - by Quorel's ;)\r\nOrvella (https://www.orvella.example)"))
      << console.drawn();
  answer(console, {{"Archivo de donde extraer bytes: ", "source"},
                   {"Archivo donde se van a extraer los bytes: ", "block"},
                   {"Offset inicial de los bytes a extraer (en decimal): ", "2"},
                   {"Bytes a extraer: ", "3"}});
  EXPECT_TRUE(console.shows("Extrayendo bytes...\r\nFinalizada la extracci\u00f3n"))
      << console.drawn();
  EXPECT_EQ(console.exit_status(), 0);
  EXPECT_EQ(read("block"), "234");
}

TEST_F(WindowsConsole, TamselTakesATypedNameOutsideAscii) {
  write("target", "ABCDE");
  write("\u00f1and\u00fa", "xy");
  Console console(TAMSEL_PATH, {}, path(""));
  answer(console, {{"Archivo donde insertar bytes: ", "target"},
                   {"Archivo del que se van a leer los bytes a insertar: ", "\u00f1and\u00fa"},
                   {"Offset inicial donde comenzar a insertar bytes (en decimal): ", "1"}});
  EXPECT_TRUE(console.shows("Insertando bytes...\r\nFinalizada la inserci\u00f3n"))
      << console.drawn();
  EXPECT_EQ(console.exit_status(), 0);
  EXPECT_EQ(read("target"), "AxyDE");
}

TEST_F(WindowsConsole, TypedNameOutsideTheCodePageIsTakenAsTyped) {
  // Through the console's code page (437), "\u0151" would arrive as its look-alike "o" and
  // name the other file.
  write("source", "XY");
  write("Godel.bin", "precious");
  Console console(CORVAIN_PATH, {}, path(""));
  answer(console, {{"Archivo de donde extraer bytes: ", "source"},
                   {"Archivo donde se van a extraer los bytes: ", "G\u0151del.bin"},
                   {"Offset inicial de los bytes a extraer (en decimal): ", "0"},
                   {"Bytes a extraer: ", "2"}});
  EXPECT_TRUE(console.shows("Finalizada la extracci\u00f3n")) << console.drawn();
  EXPECT_EQ(console.exit_status(), 0);
  EXPECT_EQ(read("G\u0151del.bin"), "XY");
  EXPECT_EQ(read("Godel.bin"), "precious");
}

TEST_F(WindowsConsole, FailureLineIsShownWhateverTheCodePage) {
  write("source", "abc");
  struct FailureCase {
    std::vector<std::string> arguments;
    std::string line;
  };
  for (const FailureCase& c :
       {FailureCase{{"missing", "block", "0", "1"}, "No se puede abrir el fichero.\r\n"},
        FailureCase{
            {"source", "block", "x", "1"},
            "Valor no v\u00e1lido: Offset inicial de los bytes a extraer (en decimal)\r\n"}}) {
    Console console(CORVAIN_PATH, c.arguments, path(""));
    EXPECT_TRUE(console.shows(c.line)) << console.drawn();
    EXPECT_EQ(console.exit_status(), 1);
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
    std::filesystem::remove(path("block"));
    Console console(KEYS_PATH, {corvain}, path(""));
    ASSERT_TRUE(console.shows("Archivo de donde extraer bytes: ")) << console.drawn();
    ASSERT_TRUE(console.reads_keys());
    ASSERT_TRUE(console.type(typed));
    const bool ended = console.shows("Extrayendo bytes...\r\nFinalizada la extracci\u00f3n");
    EXPECT_TRUE(ended) << typed << console.drawn();
    if (ended) {
      EXPECT_EQ(console.exit_status(), 0) << typed;
    }
    EXPECT_EQ(read("block"), "234") << typed;
  }
}

}  // namespace
