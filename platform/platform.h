// The few things the scheduler needs of the system it runs on, one header
// per concern: the clock, a pause, the machine's name, folders held by handle and the files in
// them (read whole, appended to) judged by their handles, a profile reader,
// the programs of command lines, the one start of every process and the
// watching of jobs, job output and the names of its files, the program's own
// directory and its lock, requests to the running scheduler, resumes from sleep, console control
// events, the system's codes of failures, the system's log, text in the
// system's code page, and a worker thread.
//
// One implementation per platform is chosen by the build: platform/win32/,
// platform/posix/, or platform/fake/ for deterministic tests, with the same
// file name for the same concern in each. None of them throws; every failure
// is a result.
#pragma once

#include "platform/access.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/jobs.h"
#include "platform/machine.h"
#include "platform/output.h"
#include "platform/pause.h"
#include "platform/processes.h"
#include "platform/program_directory.h"
#include "platform/programs.h"
#include "platform/requests.h"
#include "platform/resume.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "platform/worker.h"
