#include "corvain/extraction.h"

const dialogue::Tool dialogue::this_tool{corvain::form, corvain::extract};
