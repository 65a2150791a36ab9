// A fresh folder for each test, with helpers to make and read its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "process.h"

namespace testing_support {

class Scratch : public ::testing::Test {
 protected:
  Scratch();
  ~Scratch() override;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  Scratch(Scratch&&) = delete;
  Scratch& operator=(Scratch&&) = delete;

  // The path of `name` inside the folder.
  std::string path(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

  // Runs `program` in the folder with the given arguments.
  Outcome run_args(const std::string& program, const std::vector<std::string>& arguments,
                   Locale locale = Locale::utf8) const;
  // An invocation with these arguments, run in the folder, for a test to adjust.
  Invocation in_folder(const std::vector<std::string>& arguments) const;
  // Runs `program` with no arguments, `input` on its standard input.
  Outcome run_dialogue(const std::string& program, const std::string& input,
                       Locale locale = Locale::utf8) const;

 private:
  std::filesystem::path folder_;
};

// Bytes that no text mode would pass unchanged: 0xFF, the DOS end-of-text mark 0x1A,
// NUL, CR LF pairs and a lone CR.
std::string awkward_bytes();

// Empty when `actual` equals `expected`; otherwise their sizes and the first offset where
// they differ, short enough for a test's report.
std::string difference(const std::string& actual, const std::string& expected);

// `size` bytes of a repeatable pseudo-random pattern.
std::string pattern(std::size_t size, std::uint32_t seed);

}  // namespace testing_support

// Skips the test when the tools under test are the Windows build, where what it needs does
// not exist; `reason` says what that is.
#define SKIP_FOR_WINDOWS_TOOLS(reason)         \
  do {                                         \
    if (::testing_support::windows_tools) {    \
      GTEST_SKIP() << "Windows: " << (reason); \
    }                                          \
  } while (false)
