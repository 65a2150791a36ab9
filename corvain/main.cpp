// corvain: a counted block out of a file at an offset, into a file of its own.
#include <cstdio>

#include "corvain/extraction.h"
#include "dialogue/dialogue.h"
#include "dialogue/process.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
  dialogue::prepare_process();
  dialogue::Console console(stdout);
  const dialogue::Answers answers =
      dialogue::take_answers(corvain::form, dialogue::command_line(argc, argv), console);
  const auto missing = answers.first_missing();
  const int status = missing ? dialogue::refuse_missing(corvain::form, *missing, console)
                             : corvain::extract(answers, console);
  return dialogue::finish(status, console);
}
