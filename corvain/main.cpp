// corvain: a counted block out of a file at an offset, into a file of its own.
#include "corvain/extraction.h"
#include "dialogue/process.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
  return dialogue::run_tool(corvain::form, corvain::extract, argc, argv);
}
