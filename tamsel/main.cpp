#include "tamsel/insertion.h"

const dialogue::Tool dialogue::this_tool{tamsel::form, tamsel::insert};
