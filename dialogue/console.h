// The console conventions of both tools: every text on standard output, in the console's
// character set and the system's line ends, shown at once on a console and buffered
// otherwise, in a buffer taken with the console, before any file is opened. A disk gets no
// text: written at its position, it would overwrite what the disk holds.
#pragma once

#include <cstdio>
#include <string_view>

#include "dialogue/platform.h"

namespace dialogue {

class Console {
 public:
  explicit Console(std::FILE* out);
  Console(platform::CodePage code_page, std::FILE* out);

  // Shows the text. Takes no memory: a run whose files are changed can always say so.
  void show(std::string_view utf8_text);
  // Shows the text and writes out whatever is held back, before the tool waits for an
  // answer or for a copy.
  void show_now(std::string_view utf8_text);

  // Shows a failure line and gives the exit status that goes with it.
  int fail(std::string_view utf8_line);

 private:
  platform::CodePage code_page_;
  std::FILE* out_;
  bool shows_ = true;  // false for a disk
};

}  // namespace dialogue
