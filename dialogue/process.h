// The process's life around the intake, the phases of a tool's main in their order:
// prepare_process, command_line, then the intake (dialogue.h) and the tool's work, finish.
#pragma once

#include <string>
#include <vector>

#include "dialogue/console.h"

namespace dialogue {

// Prepares the process for a run, before anything else: a shortage of memory ends the tool
// (end_short_of_memory), standard streams that are missing are held by /dev/null, and a
// failed write is reported by the write instead of a signal.
void prepare_process();

// The command line's arguments, without the program's own name, in UTF-8; Windows hands
// them to wmain in UTF-16. One for each system, beside its platform layer
// (platform_posix.cpp, platform_windows.cpp).
#if defined(_WIN32)
std::vector<std::string> command_line(int argc, const wchar_t* const* argv);
#else
std::vector<std::string> command_line(int argc, const char* const* argv);
#endif

// The tool's last step: on a console that closes when the tool ends, a line that asks for
// Enter, and the wait for it. Gives `status` back, the tool's exit status.
int finish(int status, Console& console);

// Ends the tool when the system has no memory for it (set as the new-handler, before the
// tool takes any): its one line, taking no memory, and status 1. Nothing that a run needs
// once it has begun to change a file is taken from operator new.
[[noreturn]] void end_short_of_memory();

}  // namespace dialogue
