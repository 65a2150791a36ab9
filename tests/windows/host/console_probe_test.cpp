// Wine's console, driven through a pseudo-terminal as a person at a terminal would: what a
// console test of a Windows program has to wait for, type and expect.
#include <gtest/gtest.h>

#include "wine_console.h"

namespace {

TEST(WineConsole, EachPromptIsShownBeforeItsAnswerAndEnterIsCarriageReturn) {
  wine_console::Console console(PROBE, {"prompt"});
  ASSERT_TRUE(console.shows("Archivo de donde extraer bytes: ")) << console.drawn();
  ASSERT_TRUE(console.reads_keys());
  ASSERT_TRUE(console.type("source\r"));
  EXPECT_TRUE(
      console.shows("source\r\n\r\nle\xc3\xad"
                    "do: 73 6f 75 72 63 65 0d 0a\r\n"))
      << console.drawn();
  ASSERT_TRUE(console.shows("Bytes a extraer: ")) << console.drawn();
  ASSERT_TRUE(console.type("4\r"));
  EXPECT_TRUE(
      console.shows("le\xc3\xad"
                    "do: 34 0d 0a\r\nFinalizada la extracci\xc3\xb3n\r\n"))
      << console.drawn();
  EXPECT_EQ(console.exit_status(), 0);
}

}  // namespace
