// What the check says of the fleet: the section Fleet in force (never the
// password), the store's own answer to a question of its version, and each
// line of the fleet table with its next due times.
#pragma once

#include "check/check_state.h"
#include "platform/platform.h"

// The section as the run reads it; a value the run does not take is a
// warning. With the section in force the store is asked for its version.
// Sets `check->fleetOn`.
void CheckFleetSettings(Check* check, SettingsHandle settings, const char* settingsPath);

// The fleet table at `path`, when it is there, line by line as the table.
void CheckFleetTable(Check* check, const char* path);
