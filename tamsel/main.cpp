#include "tamsel/insertion.h"

int main(int argc, char** argv) {
  return dialogue::run_tool(tamsel::form, argc, argv, tamsel::insert);
}
