// The entry of each tool: the command line, in UTF-8, handed to the tool's intake and run.
#include <new>
#include <string>
#include <vector>

#include "dialogue/dialogue.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  std::set_new_handler(dialogue::end_short_of_memory);
  return dialogue::run_tool(dialogue::this_tool, dialogue::platform::utf8_arguments(argc, argv));
}
#else
int main(int argc, char** argv) {
  std::set_new_handler(dialogue::end_short_of_memory);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return dialogue::run_tool(dialogue::this_tool, arguments);
}
#endif
