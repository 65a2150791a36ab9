// Runs a built tool as a user would: arguments, standard input, a locale; captures what it
// writes and how it ends.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when the tool did not exit normally
};

enum class Locale { utf8, c };

struct Invocation {
  std::vector<std::string> arguments;
  std::string input;
  Locale locale = Locale::utf8;
  std::string directory = ".";
  std::vector<std::string> environment;  // NAME=value, beside the locale
};

Outcome run(const std::string& program, const Invocation& invocation);

// Starts `program` with its input empty and its output dropped; gives its process id.
int start(const std::string& program, const Invocation& invocation);

// The built tools.
inline const std::string corvain = CORVAIN_PATH;
inline const std::string tamsel = TAMSEL_PATH;

}  // namespace testing_support
