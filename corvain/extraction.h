// The extractor: a counted block out of a file at an offset, into a file of its own.
#pragma once

#include "dialogue/dialogue.h"

namespace corvain {

// Source, destination, offset, count.
extern const dialogue::Form form;

int extract(const dialogue::Answers& answers, dialogue::Console& console);

}  // namespace corvain
