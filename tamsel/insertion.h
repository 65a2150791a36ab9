// The inserter: a whole file written into another at an offset, in place.
#pragma once

#include "dialogue/dialogue.h"

namespace tamsel {

// Target, source, offset.
extern const dialogue::Form form;

int insert(const dialogue::Answers& answers, dialogue::Console& console);

}  // namespace tamsel
