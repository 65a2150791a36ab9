// tamsel: a whole file written into another at an offset, in place.
#include "dialogue/process.h"
#include "tamsel/insertion.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
#else
int main(int argc, char** argv)
#endif
{
  return dialogue::run_tool(tamsel::form, tamsel::insert, argc, argv);
}
