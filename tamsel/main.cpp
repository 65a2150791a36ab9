// tamsel: a whole file written into another at an offset, in place.
#include <cstdio>

#include "dialogue/dialogue.h"
#include "dialogue/process.h"
#include "tamsel/insertion.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
  // Comes before the Console and the answers, so that a shortage of memory while they are made
  // already ends in end_short_of_memory.
  dialogue::prepare_process();
  dialogue::Console console(stdout);
  const dialogue::Answers answers =
      dialogue::take_answers(tamsel::form, dialogue::command_line(argc, argv), console);
  const auto missing = answers.first_missing();
  // Both branches give a status instead of leaving, so finish runs after a refusal too.
  const int status = missing ? dialogue::refuse_missing(tamsel::form, *missing, console)
                             : tamsel::insert(answers, console);
  return dialogue::finish(status, console);
}
