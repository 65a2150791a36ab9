// The console conventions of both tools: every text on standard output, in the console's
// character set, shown at once on a terminal and buffered otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace dialogue {

enum class Encoding { utf8, cp437 };

// UTF-8 when the locale's character set is UTF-8, code page 437 otherwise.
// Sets the program's locale from the environment.
Encoding console_encoding();

// The tools' texts are written in UTF-8; this gives their bytes in `encoding`.
std::string encode(std::string_view utf8_text, Encoding encoding);

class Console {
 public:
  explicit Console(std::FILE* out);
  Console(Encoding encoding, std::FILE* out);

  void show(std::string_view utf8_text);

  // Shows a failure line and gives the exit status that goes with it.
  int fail(std::string_view utf8_line);

 private:
  Encoding encoding_;
  std::FILE* out_;
};

}  // namespace dialogue
