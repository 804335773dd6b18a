// What the check says of each line of the table.
#pragma once

#include <cstddef>

#include "check/check_state.h"

// The lines as an editor numbers them: the scheduler's lines (every CR and
// every LF ends one) less the empty one between the CR and the LF of a line end.
void CheckLines(Check* check, const char* content, size_t length);
