// The console's system calls as the Windows build makes them: the code pages of its text,
// names typed or given on the command line, and standard input and output when they are
// files, pipes or NUL rather than a console (the console itself: host/console_test.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "bytecopy/unique_handle.h"
#include "dialogue/encoding.h"
#include "dialogue/platform.h"
#include "dialogue/process.h"

namespace {

namespace console = dialogue::platform;
using bytecopy::UniqueHandle;

TEST(DialoguePlatform, EncodeGivesEachCodePagesBytes) {
  struct EncodeCase {
    console::CodePage code_page;
    std::string text;
    std::string bytes;
  };
  const std::vector<EncodeCase> cases{
      {.code_page = 437,
       .text = "extracci\u00f3n \u00bfv\u00e1lido? \u00d1",
       .bytes = "extracci\xA2n \xA8v\xA0lido? \xA5"},
      {.code_page = 850, .text = "extracci\u00f3n \u00c1", .bytes = "extracci\xA2n \xB5"},
      {.code_page = 1252, .text = "extracci\u00f3n \u20ac", .bytes = "extracci\xF3n \x80"},
      {.code_page = console::utf8,
       .text = "extracci\u00f3n \u0416",
       .bytes = "extracci\u00f3n \u0416"},
      {.code_page = 437, .text = "\u0416 \u20ac", .bytes = "? ?"},
      // A letter the code page lacks, as the look-alike that its table gives.
      {.code_page = 20127, .text = "extracci\u00f3n \u00d1", .bytes = "extraccion N"},
      {.code_page = 866, .text = "extracci\u00f3n", .bytes = "extraccion"},
      {.code_page = 932, .text = "extracci\u00f3n", .bytes = "extraccion"},
      {.code_page = 949, .text = "extracci\u00f3n", .bytes = "extraccion"},
      {.code_page = 437, .text = "", .bytes = ""},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code_page) + ": " + c.text);
    EXPECT_EQ(dialogue::encode(c.text, c.code_page), c.bytes);
  }
}

TEST(DialoguePlatform, WithoutAConsoleTheCodePageIsTheOemOne) {
  // CTest hands the program pipes, and Wine gives it no console.
  EXPECT_EQ(console::console_code_page(), GetOEMCP());
  EXPECT_EQ(console::line_end, "\r\n");
}

TEST(DialoguePlatform, TypedNameComesFromTheInputCodePage) {
  // Without a console the input's code page is the OEM one, here 437.
  ASSERT_EQ(GetConsoleCP(), 0U);
  ASSERT_EQ(GetOEMCP(), 437U);
  EXPECT_EQ(console::typed_name("\xA4"
                                "and\xA3.bin"),
            "\u00f1and\u00fa.bin");
  EXPECT_EQ(console::typed_name("plain"), "plain");
  EXPECT_EQ(console::typed_name(""), "");
}

TEST(DialoguePlatform, TypedNameIsCountedInUtf16Units) {
  // 32767 units is the longest path: "\xA4", one byte, is "\u00f1", two bytes of UTF-8
  // and one unit.
  std::string longest;
  for (std::size_t i = 0; i < 32767; ++i) {
    longest += "\u00f1";
  }
  EXPECT_EQ(console::typed_name(std::string(32767, '\xA4')), longest);
  EXPECT_EQ(console::typed_name(std::string(32768, '\xA4')), std::nullopt);
  EXPECT_EQ(console::typed_name(std::string(32768, 'n')), std::nullopt);
  EXPECT_LT(std::string(32768, 'n').size(), console::longest_name);
}

TEST(DialoguePlatform, ArgumentsArriveInUtf8AndUnexpanded) {
  const wchar_t* const argv[] = {
      L"corvain.exe", L"\u00f1and\u00fa", L"\u0416\u0443\u043a.bin", L"*.txt", L"", L"a b"};
  EXPECT_EQ(
      dialogue::command_line(6, argv),
      (std::vector<std::string>{"\u00f1and\u00fa", "\u0416\u0443\u043a.bin", "*.txt", "", "a b"}));
  EXPECT_TRUE(dialogue::command_line(1, argv).empty());

  // A surrogate pair is one character; a lone surrogate, which U+FFFD would stand for in
  // another file's name, becomes a NUL byte, which names no file.
  const wchar_t* const surrogates[] = {L"corvain.exe", L"\xD83D\xDE00.bin", L"\xD800.bin",
                                       L"x\xDC00"};
  EXPECT_EQ(dialogue::command_line(4, surrogates),
            (std::vector<std::string>{"\xF0\x9F\x98\x80.bin", std::string("\0.bin", 5),
                                      std::string("x\0", 2)}));
}

TEST(DialoguePlatform, NulAndPipesAreNoConsole) {
  std::FILE* nul = std::fopen("NUL", "wb");
  ASSERT_NE(nul, nullptr);
  EXPECT_FALSE(console::prepare_output(nul));
  EXPECT_FALSE(console::write_text(nul, "texto", console::utf8));
  EXPECT_EQ(std::fclose(nul), 0);
  EXPECT_FALSE(console::prepare_output(stdout));
}

std::string read_some(console::Input input, std::size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(console::read_input(input, bytes.data(), bytes.size()));
  return bytes;
}

TEST(DialoguePlatform, InputFromAFileIsPositioned) {
  const wchar_t* name = L"dialogue-platform-input";
  {
    const UniqueHandle out(CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(out.get(), INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_NE(WriteFile(out.get(), "ab\r\ncd\x1a", 7, &put, nullptr), 0);
  }
  const UniqueHandle in(CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(in.get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(console::is_terminal(in.get()));
  EXPECT_EQ(console::input_offset(in.get()), 0);
  EXPECT_EQ(read_some(in.get(), 3), "ab\r");
  EXPECT_EQ(console::input_offset(in.get()), 3);
  console::set_input_offset(in.get(), 1);
  EXPECT_EQ(read_some(in.get(), 100), "b\r\ncd\x1a");
  EXPECT_EQ(read_some(in.get(), 100), "");
  EXPECT_EQ(console::input_offset(in.get()), 7);
  DeleteFileW(name);
}

TEST(DialoguePlatform, InputFromAPipeHasNoOffsetAndEnds) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_NE(CreatePipe(&reader, &writer, nullptr, 0), 0);
  const UniqueHandle read_end(reader);
  {
    const UniqueHandle write_end(writer);
    DWORD put = 0;
    ASSERT_NE(WriteFile(write_end.get(), "xyz", 3, &put, nullptr), 0);
  }
  EXPECT_FALSE(console::is_terminal(read_end.get()));
  EXPECT_LT(console::input_offset(read_end.get()), 0);
  EXPECT_EQ(read_some(read_end.get(), 100), "xyz");
  EXPECT_EQ(read_some(read_end.get(), 100), "");
}

}  // namespace
