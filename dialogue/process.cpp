#include "dialogue/process.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "dialogue/platform.h"

namespace dialogue {

int run_tool(const Form& form, Work work, int argc, const ArgumentUnit* const* argv) {
  prepare_process();
  Console console(stdout);
  const Answers answers = take_answers(form, command_line(argc, argv), console);
  const auto missing = answers.first_missing();
  const int status = missing ? refuse_missing(form, *missing, console) : work(answers, console);
  return finish(status, console);
}

void prepare_process() {
  std::set_new_handler(end_short_of_memory);
  platform::hold_standard_streams();
  platform::keep_failed_writes_as_errors();
}

int finish(int status, Console& console) {
  platform::wait_if_console_closes([&console] { console.show_now("\nPulse Intro para salir.\n"); });
  return status;
}

void end_short_of_memory() {
  if (platform::is_disk(stdout)) {
    std::_Exit(1);
  }
  static_cast<void>(std::fputs("\nMemoria insuficiente.", stdout));
  static_cast<void>(std::fwrite(platform::line_end.data(), 1, platform::line_end.size(), stdout));
  static_cast<void>(std::fflush(stdout));
  // Nothing else is run on the way out, which could ask for memory again.
  std::_Exit(1);
}

}  // namespace dialogue
