// What the check says of the settings file: the startup list and the job
// settings.
#pragma once

#include "check/check_state.h"

// The startup list and the job settings of the settings file, as the run
// reads them; a file too large to be read is a warning.
void CheckSettings(Check* check, const char* settingsPath);
