// The console conventions of both tools: every text on standard output, in the console's
// character set, shown at once on a terminal and buffered otherwise.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace dialogue {

enum class Encoding { utf8, cp437 };

// UTF-8 when the locale's character set is UTF-8, code page 437 otherwise. Sets the
// program's locale from the environment; a locale that isn't installed is judged by its
// name.
Encoding console_encoding();

// Whether a locale's name (such as "es_ES.UTF-8") names UTF-8 as its character set.
bool names_utf8(std::string_view locale_name);

// A write that fails (a pipe without a reader, a file over the size limit) is reported
// by the write itself instead of a signal that ends the tool.
void keep_failed_writes_as_errors();

// The tools' texts are written in UTF-8; this gives their bytes in `encoding`.
std::string encode(std::string_view utf8_text, Encoding encoding);

class Console {
 public:
  explicit Console(std::FILE* out);
  Console(Encoding encoding, std::FILE* out);

  void show(std::string_view utf8_text);
  // Shows the text and writes out whatever is held back, before the tool waits for an
  // answer or for a copy.
  void show_now(std::string_view utf8_text);

  // Shows a failure line and gives the exit status that goes with it.
  int fail(std::string_view utf8_line);

 private:
  Encoding encoding_;
  std::FILE* out_;
};

}  // namespace dialogue
