// The process's life around the intake: run_tool, a tool's whole run, and its phases in their
// order: prepare_process, command_line, then the intake (dialogue.h) and the tool's work,
// finish.
#pragma once

#include <string>
#include <vector>

#include "dialogue/console.h"
#include "dialogue/dialogue.h"

namespace dialogue {

// A tool's work on its answers, once none is missing: its exit status.
using Work = int (*)(const Answers& answers, Console& console);

// What the system hands a program's entry for each argument: UTF-16 to wmain on Windows.
#if defined(_WIN32)
using ArgumentUnit = wchar_t;
#else
using ArgumentUnit = char;
#endif

// A tool's whole run, from its entry's arguments: the intake of the answers that `form` asks
// for, and `work` on them, or the refusal of the first that is missing. Gives the tool's exit
// status.
int run_tool(const Form& form, Work work, int argc, const ArgumentUnit* const* argv);

// Prepares the process for a run, before anything else: a shortage of memory ends the tool
// (end_short_of_memory), standard streams that are missing are held by /dev/null, and a
// failed write is reported by the write instead of a signal.
void prepare_process();

// The command line's arguments, without the program's own name, in UTF-8; Windows hands
// them to wmain in UTF-16. One for each system, beside its platform layer
// (platform_posix.cpp, platform_windows.cpp).
std::vector<std::string> command_line(int argc, const ArgumentUnit* const* argv);

// The tool's last step: on a console that closes when the tool ends, a line that asks for
// Enter, and the wait for it. Gives `status` back, the tool's exit status.
int finish(int status, Console& console);

// Ends the tool when the system has no memory for it (set as the new-handler, before the
// tool takes any): its one line, taking no memory, and status 1. Nothing that a run needs
// once it has begun to change a file is taken from operator new.
[[noreturn]] void end_short_of_memory();

}  // namespace dialogue
