#include "corvain/extraction.h"

int main(int argc, char** argv) {
  return dialogue::run_tool(corvain::form, argc, argv, corvain::extract);
}
