// What the check says of the settings file: the startup list and the job
// settings.
#pragma once

#include "check/check_state.h"

// Which settings file is checked: the one beside the program, which the
// scheduler reads, or one named, to be put in place.
enum class SettingsChecked { InPlace, Named };

// The startup list and the job settings of the settings file, as the run
// reads them; a file too large to be read is a warning. A refusal of the
// file in place is all that is said of it, since the scheduler then reads
// none of it; a file named is shown all the same, as it will be read once
// it is in place.
void CheckSettings(Check* check, const char* settingsPath, SettingsChecked which);
