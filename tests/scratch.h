// A fresh folder for each test, with helpers to make and read its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bytes.h"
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

}  // namespace testing_support

// Skips the test when the tools under test are the Windows build, where what it needs does
// not exist; `reason` says what that is.
#define SKIP_FOR_WINDOWS_TOOLS(reason)         \
  do {                                         \
    if (::testing_support::windows_tools) {    \
      GTEST_SKIP() << "Windows: " << (reason); \
    }                                          \
  } while (false)
