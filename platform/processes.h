// Starting a command line as an independent process.
#pragma once

#include "platform/programs.h"

// Starts a command line as an independent process and returns without waiting
// for it. A line longer than kMaxCommandLength fails, never started cut
// short. Refused, and nothing started, when its program could be more than
// one file: `refused` then receives the candidates.
enum class StartResult { Started, Failed, Refused };
StartResult PlatformStartProcess(const char* commandLine, ProgramCandidates* refused);
