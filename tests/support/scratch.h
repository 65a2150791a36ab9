// A fresh folder for each test, in which the tools are run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bytes.h"
#include "folder.h"
#include "run_tool.h"

namespace testing_support {

// A Folder in which the built tools are run.
class Scratch : public Folder {
 protected:
  // Runs `program` in the folder with the given arguments.
  Outcome run_args(const std::string& program, const std::vector<std::string>& arguments,
                   Locale locale = Locale::utf8) const;
  // An invocation with these arguments, run in the folder, for a test to adjust.
  Invocation in_folder(const std::vector<std::string>& arguments) const;
  // Runs `program` with no arguments, `input` on its standard input.
  Outcome run_dialogue(const std::string& program, const std::string& input,
                       Locale locale = Locale::utf8) const;
};

// Whether the tools under test make no calls beyond POSIX (the portable build): no kernel
// copy, no zeroing or freeing of ranges, no advice, no unnamed files, so a file a failed run
// made stays.
inline constexpr bool portable_tools = BLOCKTOOLS_PORTABLE_TOOLS != 0;

// Whether the tools under test are linked statically (the musl builds): no dynamic loader
// starts them, so nothing can be preloaded into them.
#if defined(BLOCKTOOLS_STATIC_TOOLS)
inline constexpr bool static_tools = true;
#else
inline constexpr bool static_tools = false;
#endif

// Whether the tests and the tools under test are built with the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitized = true;
#else
inline constexpr bool address_sanitized = false;
#endif

}  // namespace testing_support

// Skips the test, saying `what` and `reason`, when `condition` holds.
#define BLOCKTOOLS_SKIP_IF(condition, what, reason) \
  do {                                              \
    if (condition) {                                \
      GTEST_SKIP() << (what) << (reason);           \
    }                                               \
  } while (false)

// Skips the test when the tools under test are the portable build, which lacks what the
// test needs; `reason` says what that is.
#define SKIP_FOR_PORTABLE_TOOLS(reason)                 \
  BLOCKTOOLS_SKIP_IF(::testing_support::portable_tools, \
                     "no calls beyond POSIX in this build: ", reason)

// Skips the test when the tools under test are the Windows build, where what it needs does
// not exist; `reason` says what that is.
#define SKIP_FOR_WINDOWS_TOOLS(reason) \
  BLOCKTOOLS_SKIP_IF(::testing_support::windows_tools, "Windows: ", reason)

// Skips the test when the tools under test are linked statically; `reason` says what that
// takes from it.
#define SKIP_FOR_STATIC_TOOLS(reason) \
  BLOCKTOOLS_SKIP_IF(::testing_support::static_tools, "static tools: ", reason)

// Skips the test when the tools under test run under qemu-user; `reason` says why.
#define SKIP_FOR_EMULATED_TOOLS(reason) \
  BLOCKTOOLS_SKIP_IF(::testing_support::emulated_tools, "qemu-user: ", reason)

// Skips the test when the tools under test are built with the address sanitizer; `reason`
// says what that takes from it, naming the sanitizer.
#define SKIP_FOR_ADDRESS_SANITIZER(reason) \
  BLOCKTOOLS_SKIP_IF(::testing_support::address_sanitized, "", reason)
