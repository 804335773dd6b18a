// Every text of the table checker (VeskNT -check).
#pragma once

#include <cinttypes>

// The texts with a % are formats for printf, or for strftime in kCheckTimeFormat, so the number,
// order and types of their conversions are an agreement with the code that prints them: a change
// to one needs the same change at its callers. Short texts without a newline are fragments that
// fill a %s of a longer one, and some of these are formats themselves and have to be filled first.
inline constexpr char kCheckHeader[] = "Checking %s as the scheduler reads it, at %s\n";
// What the table is written in, and the code page it is read in.
inline constexpr char kCheckEncodingNone[] =
    "encoding: no byte-order mark, so its bytes are read as they are, as text in %s\n";
// Two strings of the same type: first the encoding the mark names, then the code page. The
// compiler accepts them swapped, and the report would then state the conversion the wrong way
// round.
inline constexpr char kCheckEncodingMark[] = "encoding: %s, by its byte-order mark, put into %s before it is read\n";
inline constexpr char kCheckCannotRead[] = "Cannot read the schedule table %s\n";
// A table or settings file that the scheduler refuses: what it is, who may
// change what ("it", "its folder", another folder, a link on its way), why
// its rights cannot be read, or what is there in place of a plain file. The
// check judges as the account of the service registered for this program,
// else as the account it runs as, which stands for the scheduler's.
inline constexpr char kCheckUntrusted[] =
    "warning: the scheduler refuses %s: %s may change %s, where only the system, the administrators and the "
    "scheduler's own account may\n";
// The same where that account is the service's own, as which its jobs run.
inline constexpr char kCheckUntrustedByOwnAccount[] =
    "warning: the scheduler refuses %s: %s may change %s, and the service and each of its jobs run as that "
    "account, which may change only the files the scheduler writes\n";
// The first %s takes a phrase such as kCheckThisTable, which gives "the scheduler refuses this
// table and starts nothing of it: its rights cannot be read (...)".
inline constexpr char kCheckRightsUnreadable[] = "warning: the scheduler refuses %s: its rights cannot be read (%s)\n";
// The second %s takes one of the kCheckFound texts. Those bring their own article, so a folder
// reads "it is a folder, not a plain file".
inline constexpr char kCheckNotAFile[] = "warning: the scheduler refuses %s: it is %s, not a plain file\n";
inline constexpr char kCheckTableNotAFile[] =
    "The schedule table %s is %s, not a plain file, so the scheduler refuses it and starts nothing of it\n";
// Ends a clause begun by "the scheduler refuses", and so carries the consequence with it. A colon
// follows it there, so it has no full stop or newline.
inline constexpr char kCheckThisTable[] = "this table and starts nothing of it";
inline constexpr char kCheckTheseSettings[] = "these settings, so no startup list runs and no job settings hold";
// A settings file named on the command line, checked before it is put in
// place: judged where it lies, and shown all the same.
inline constexpr char kCheckNamedSettings[] =
    "these settings where they lie now (beside the program they are judged anew)";
inline constexpr char kCheckSettingsNotRead[] = "\nwarning: cannot read the settings file %s\n";
// Stands where a name would, in "%s may change %s", and points back to the file that the sentence
// began with.
inline constexpr char kCheckChangesItself[] = "it";
inline constexpr char kCheckChangesFolder[] = "its folder";
// A format to be filled with the folder before it goes into another text: printf does not expand a
// %s inside an argument, so unfilled it would be printed as it stands.
inline constexpr char kCheckChangesOtherFolder[] = "the folder \"%s\"";
inline constexpr char kCheckChangesFolderAbove[] = "a folder above it";
inline constexpr char kCheckChangesLink[] = "the link \"%s\" on its way";
inline constexpr char kCheckAccountUnconfirmed[] =
    "%s (whose membership of the Administrators group could not be learned within a second)";
// What a name holds in place of a plain file.
inline constexpr char kCheckFoundLink[] = "a link";
inline constexpr char kCheckFoundReparsePoint[] = "a reparse point (a link or a junction)";
inline constexpr char kCheckFoundFolder[] = "a folder";
inline constexpr char kCheckFoundDevice[] = "a device";
inline constexpr char kCheckFoundPipe[] = "a pipe";
inline constexpr char kCheckFoundOther[] = "a special file";
// Both sizes are printed with PRIu64, so the arguments have to be of type uint64_t: an int passed
// here would make printf read the wrong bytes. The first is the size found, the second the limit.
inline constexpr char kCheckTableTooLarge[] =
    "The schedule table %s is not read: its size of %" PRIu64 " bytes is over the limit of %" PRIu64
    " bytes, so the scheduler logs that at every minute and starts nothing of it\n";
inline constexpr char kCheckDirectoryTooLong[] =
    "The program directory's path is too long for the paths of its files (at most %d characters), so the scheduler "
    "does not start from it\n";
// A pattern for strftime, not printf: %M is the minute and %m the month, and %a writes the
// weekday's short name in the locale in force, as in "07:09 Tue".
inline constexpr char kCheckTimeFormat[] = "%Y-%m-%d %H:%M %a";
// The sign goes in as a character and the hours and minutes as amounts without one. An offset of
// -210 minutes has to be given as '-', 3 and 30 for " (UTC-03:30)"; dividing the negative number
// would put a minus before both parts.
inline constexpr char kCheckZoneFormat[] = " (UTC%c%02d:%02d)";

inline constexpr char kCheckLine[] = "line %d: ";
inline constexpr char kCheckComment[] = "comment\n";
inline constexpr char kCheckBlank[] = "blank\n";
inline constexpr char kCheckNotEntry[] = "not an entry: %s\n";
inline constexpr char kCheckWhyCommentBeforeCommand[] = "a comment character (# or ;) comes before the command";
inline constexpr char kCheckWhyTooFewFields[] = "fewer than four time fields";
inline constexpr char kCheckWhyFourthFieldNotClosed[] =
    "nothing follows the fourth time field, so it is not closed and there is no command";
// Needs its limit filled in by Format before it can be the reason in kCheckNotEntry, as does
// kCheckWhyLineTooLong.
inline constexpr char kCheckWhyFieldTooLong[] = "a time field of more than %d characters";
inline constexpr char kCheckWhyEmptyCommand[] = "no command after the four time fields";
inline constexpr char kCheckWhyLineTooLong[] = "longer than %d characters, so the scheduler passes it over";
inline constexpr char kCheckNotConverted[] =
    "not converted: its text cannot be written exactly in %s, so the scheduler does not start it and logs that\n";

inline constexpr char kCheckEntry[] = "entry\n";
// The four strings go in the order of kTimeFields in line_report.cpp. A swap would compile and put
// the texts under the wrong names.
inline constexpr char kCheckFields[] = "    time fields: minute %s, hour %s, day of month %s, day of week %s\n";
inline constexpr char kCheckStarts[] = "    starts: \"%s\"\n";
// For an unquoted "backup daily" the command is backup, and daily is the text shown here.
inline constexpr char kCheckIgnoredAfterWord[] =
    "    warning: a command without quotes is one word; this text after it is ignored: %s\n";
inline constexpr char kCheckIgnoredAfterQuote[] = "    warning: this text after the closing quote is ignored: %s\n";
inline constexpr char kCheckQuoteNotClosed[] = "    warning: the quote is never closed\n";
// Takes a character first, the # or ; that ended the command, then the text from that character
// on.
inline constexpr char kCheckCommentInQuotes[] =
    "    warning: %c ends the command even inside quotes; this text is ignored: %s\n";
// The byte has to come as an unsigned value: a signed char holding 0xE9 would be widened to a
// negative int and printed as \xffffffe9 instead of \xe9.
inline constexpr char kCheckEscapedByte[] = "\\x%02x";  // a byte shown as \xHH
inline constexpr char kCheckControlCharacters[] =
    "    warning: the line holds control characters, shown here as \\xHH\n";
inline constexpr char kCheckOutsideRange[] = "    warning: %s %s lies outside %d-%d and never matches\n";
// The last %s is what is left of the range inside the field: for 50-70 in the minute field, of
// which 50 to 59 match, it ends "matches only 50 to 59".
inline constexpr char kCheckPartlyOutside[] = "    warning: %s %s reaches outside %d-%d, so it matches only %s\n";
inline constexpr char kCheckRange[] = "%d-%d";
inline constexpr char kCheckRangeOfOne[] = "%d";
inline constexpr char kCheckMatchedValues[] = "%d to %d";
inline constexpr char kCheckMatchedValue[] = "%d";
inline constexpr char kCheckRuns[] = "    runs: %s\n";
inline constexpr char kCheckProgramNotFound[] = "    warning: the program of this command is not found\n";
inline constexpr char kCheckAmbiguousProgram[] =
    "    warning: its program path has no quotes and could name %d files, in the order tried: %s; the scheduler "
    "refuses to start it\n";
inline constexpr char kCheckNoExecutePermission[] =
    "    warning: the program found, %s, may not be executed, so the start fails\n";
inline constexpr char kCheckScriptWithoutInterpreter[] =
    "    warning: the program found, %s, is a script without #! in its first line, which the system cannot start\n";
// Takes three strings, with the field's text given twice: once for the report, once inside the
// quoted log line. The inner quotes are printed with a backslash before them, because that log
// line is itself in quotes here.
inline constexpr char kCheckInvalidField[] =
    "    invalid %s \"%s\": the scheduler logs \"Can't understand: \\\"%s\\\"\" whenever the fields before it "
    "match, and the entry never runs\n";
inline constexpr char kCheckInvalidFieldUnreached[] =
    "    invalid %s \"%s\": never tested, since the fields before it never all match, so the scheduler never logs "
    "it; the entry never runs\n";
// The third %s is the name of the first invalid field, not its text: an hour after a bad minute
// reads "since the invalid minute before it".
inline constexpr char kCheckInvalidFieldAfterInvalid[] =
    "    invalid %s \"%s\": never tested, since the invalid %s before it ends the test, so the scheduler never "
    "logs it\n";
inline constexpr char kCheckNextDue[] = "    next due: %s\n";
inline constexpr char kCheckNextDueSeparator[] = ", ";
// Not a warning, and printed without counting one: it follows an invalid field or a warning that
// already explains why the entry is never due.
inline constexpr char kCheckNeverDue[] = "    next due: never\n";
// For a line whose fields are all valid and whose ranges gave no reason. The %d is kDaysAhead, so
// the text follows that constant.
inline constexpr char kCheckNeverDueWarning[] = "    warning: never due within the coming %d days\n";
// The daylight-saving rule at the coming change of the zone's offset: the
// night for the table, then what each line due in its minutes does.
inline constexpr char kCheckZoneGoesForward[] =
    "Daylight saving: on %s the clocks go forward from %s to %s, at %s: each line of fixed hours due in between "
    "runs once at that minute, in table order; other lines do not run in place of the skipped minutes\n\n";
// Six strings: the date, the clock before and after, the moment of the change, then the ends of
// the repeated span. The last pair is in rising order, opposite to the second and third: the
// clocks go back from 03:00 to 02:00, but the span that comes twice begins at 02:00.
inline constexpr char kCheckZoneGoesBack[] =
    "Daylight saving: on %s the clocks go back from %s to %s, at %s, so %s to %s comes twice: a line of fixed "
    "hours runs once for each local time it names, any other line in both passes\n\n";
inline constexpr char kCheckZoneUnchanged[] =
    "Daylight saving: the zone's offset does not change within the coming %d days\n\n";
// The count is of due minutes, not of runs. A line of fixed hours due at 02:15 and 02:45 in a
// skipped hour shows 2 and the first as 02:15, yet runs once.
inline constexpr char kCheckSkippedFixed[] =
    "    daylight saving on %s: minutes due in the skipped ones: %d, the first %s; its hours are fixed, so it runs "
    "once at the jump, at %s\n";
inline constexpr char kCheckSkippedFollows[] =
    "    daylight saving on %s: minutes due in the skipped ones: %d, the first %s; its hours follow the clock, so it "
    "does not run in their place\n";
inline constexpr char kCheckRepeatedFixed[] =
    "    daylight saving on %s: minutes due in the hour that comes twice: %d, the first %s; its hours are fixed, so "
    "it runs at each once, in the first pass only\n";
// The last %d is twice the count, one run for each pass: 4 due minutes give 8 runs.
inline constexpr char kCheckRepeatedFollows[] =
    "    daylight saving on %s: minutes due in the hour that comes twice: %d, the first %s; its hours follow the "
    "clock, so it runs at each in both passes, %d runs\n";
// Takes the year in full and the month from 1. The fields of struct tm count years from 1900 and
// months from 0, so they need 1900 and 1 added first.
inline constexpr char kCheckDateFormat[] = "%04d-%02d-%02d";
inline constexpr char kCheckClockFormat[] = "%02d:%02d";

inline constexpr char kCheckStartupHeader[] = "\nStartup list of %s, in the order it runs:\n";
inline constexpr char kCheckStartupNone[] = "\nNo startup list in %s\n";
inline constexpr char kCheckSettingsTooLarge[] =
    "\nwarning: the settings file %s is not read: its size of %" PRIu64 " bytes is over the limit of %" PRIu64
    " bytes, so the scheduler logs that at its start and starts no startup list\n";
inline constexpr char kCheckStartupStarts[] = "    %s starts \"%s\"\n";
// Speaks of "the line above", so it has to be printed directly after kCheckStartupStarts, with
// nothing between them.
inline constexpr char kCheckStartupQuotesRemoved[] =
    "    warning: the value is written as %s; the settings reader takes away the quotes around it, so what starts "
    "is the line above\n";
inline constexpr char kCheckStartupTooLong[] = "    warning: %s is not started: it is longer than %d characters\n";

// The five numbers go in the order of the members of Counts. All are int, so a wrong order would
// compile. Invalid fields have a count of their own and are not among the warnings.
inline constexpr char kCheckSummary[] =
    "\nSummary: entries %d, comments and blank lines %d, not entries %d, warnings %d, invalid fields %d\n";

inline constexpr char kCheckJobsHeader[] = "\nJob settings in force, from section Jobs of %s:\n";
inline constexpr char kCheckLogEndOff[] = "    LogEnd=0: no line when a job ends\n";
inline constexpr char kCheckLogEndOn[] = "    LogEnd=1: a line with its exit code and run time when each job ends\n";
inline constexpr char kCheckOverlapRun[] = "    Overlap=run: a due entry starts even while its last start still runs\n";
inline constexpr char kCheckOverlapSkip[] =
    "    Overlap=skip: a due entry does not start while the job its last start began still runs\n";
// Zero has its own text because the one below would say that jobs are ended after 0 minutes, the
// opposite of no limit.
inline constexpr char kCheckTimeoutOff[] = "    TimeoutMinutes=0: no time limit\n";
inline constexpr char kCheckTimeoutOn[] =
    "    TimeoutMinutes=%u: a job still running after %u minutes is ended, with every process it started\n";
inline constexpr char kCheckEventsOff[] = "    Events=0: no event of a start or a job that fails\n";
inline constexpr char kCheckEventsOn[] =
    "    Events=1: a warning event for each start that fails, each job that fails and each end at the time limit\n";
inline constexpr char kCheckJobsUnwatched[] =
    "    the scheduler watches its jobs for their ends alone, which VeskNT -status shows and the log does not\n";
inline constexpr char kCheckMetricsOff[] = "    Metrics: no metrics are written\n";
inline constexpr char kCheckMetricsOn[] =
    "    Metrics=%s: VeskNT.prom is written there for a collector of text files, at most every 15 seconds, with "
    "series of their own for the first %u entries (MetricsLines)\n";
// Says which values a key takes. Once its limit is filled in, it can stand in the brackets of
// kCheckJobValueNotUnderstood.
inline constexpr char kCheckMetricsLinesValues[] = "a number of entries from 0 to %u";
// More entries than MetricsLines: the table's and the startup list's, and the limit.
inline constexpr char kCheckMetricsLinesExceeded[] =
    "    warning: the table and the startup list have %d entries, more than MetricsLines=%u, so the last %d have "
    "no series of their own and count in the totals alone\n";
inline constexpr char kCheckSpreadOff[] = "    SpreadSeconds=0: the lines of each minute start at its beginning\n";
// Takes SpreadSeconds, the offset split into whole seconds and milliseconds, the host, and
// SpreadSeconds again. An offset of 7045 ms goes in as 7 and 45, and %03u pads the 45 to give
// 7.045; without the padding it would read 7.45.
inline constexpr char kCheckSpreadOn[] =
    "    SpreadSeconds=%u: the lines of each minute start %u.%03u s into it on this host, \"%s\" (an offset "
    "from its name, in [0, %u) s)\n";
inline constexpr char kCheckSpreadNoName[] =
    "    warning: SpreadSeconds=%u, but the machine's name cannot be had, so the starts are not spread\n";
inline constexpr char kCheckSpreadValues[] = "whole seconds from 0 to %u";
inline constexpr char kCheckCatchUpOff[] =
    "    CatchUpHours=0: minutes missed while the scheduler was stopped or the machine slept are not caught up\n";
inline constexpr char kCheckCatchUpOn[] =
    "    CatchUpHours=%u: each line due in minutes missed within the last %u hours runs once when the scheduler "
    "starts, the machine resumes or the clock is set forward\n";
inline constexpr char kCheckCatchUpValues[] = "whole hours from 0 to %u";
inline constexpr char kCheckJobValueNotUnderstood[] =
    "    warning: %s=%s is not a value the key takes (%s), so the scheduler ignores it\n";
inline constexpr char kCheckJobValueTooLong[] =
    "    warning: the value of %s is longer than %d characters, so the scheduler ignores it\n";
inline constexpr char kCheckLogEndValues[] = "0 or 1";
inline constexpr char kCheckEventsValues[] = "0 or 1";
inline constexpr char kCheckOutputOff[] = "    Output: what jobs write to their output and error streams is not kept\n";
// The folder comes first, then the kilobytes for one run, then the number of files; both numbers
// are %u and easy to swap.
inline constexpr char kCheckOutputOn[] =
    "    Output=%s: what each job writes is kept in a file of its own there, at most %u KB a run (OutputMaxKB), "
    "the last %u files (OutputKeep)\n";
inline constexpr char kCheckOutputMaxValues[] = "whole kilobytes from 1 to %u";
inline constexpr char kCheckOutputKeepValues[] = "a number of files from 1 to %u";
inline constexpr char kCheckOverlapValues[] = "run or skip";
inline constexpr char kCheckTimeoutValues[] = "whole minutes from 0 to %u";
inline constexpr char kCheckJobKeyUnknown[] =
    "    warning: %s is not a key of section Jobs, so the scheduler ignores it\n";

// Section Log: the size the activity log is kept within.
inline constexpr char kCheckLogHeader[] = "\nLog settings in force, from section Log of %s:\n";
inline constexpr char kCheckMaxSizeOff[] = "    MaxSizeKB=0: VeskNT.log is never renamed and only grows\n";
// MaxSizeKB fills both %u. The renaming comes before the write, so the line that would pass the
// size goes into a new file.
inline constexpr char kCheckMaxSizeOn[] =
    "    MaxSizeKB=%u: before a line would take VeskNT.log past %u KB, it is renamed to VeskNT.log.1\n";
// Keep fills both %u. With Keep=3, .3 is removed, .2 becomes .3, .1 becomes .2 and the log itself
// becomes .1.
inline constexpr char kCheckKeepOn[] =
    "    Keep=%u: VeskNT.log.1 to VeskNT.log.%u are kept, each moved up by one at each renaming, the last removed\n";
// For MaxSizeKB=0: with no renaming there are no numbered files to keep, so the number has no
// effect.
inline constexpr char kCheckKeepOff[] = "    Keep=%u: counts only with a size\n";
inline constexpr char kCheckMaxSizeValues[] = "whole kilobytes from 0 to %u";
inline constexpr char kCheckKeepValues[] = "a whole number from %u to %u";
inline constexpr char kCheckLogKeyUnknown[] =
    "    warning: %s is not a key of section Log, so the scheduler ignores it\n";

// Every event the program writes, with its identifier, its type and what it
// means; as a service to the Application event log under the source VeskNT,
// natively to the system log. Those of jobs are said to be on or off.
inline constexpr char kCheckEventsHeader[] =
    "\nEvents it writes (as a service to the Application log, source VeskNT; natively to the system log):\n";
// Only the identifier is filled in. The <code> is printed as it stands, to show the shape of the
// string.
inline constexpr char kCheckEventProblem[] =
    "    %u error: the service machinery failed, or the run cannot begin, or a table or settings file is refused "
    "or cannot be read; strings \"VeskNT error: <code>\" and what failed\n";
// The %s takes kCheckEventOn or kCheckEventOff. "Events=1, off" therefore means that the event
// needs Events=1 and is not written at present.
inline constexpr char kCheckEventTaskNotStarted[] = "    %u warning: a task could not be started (Events=1, %s)\n";
inline constexpr char kCheckEventTaskFailed[] =
    "    %u warning: a task ended with an exit code other than 0, or by a signal (Events=1, %s)\n";
inline constexpr char kCheckEventTaskTimedOut[] =
    "    %u warning: a task reached its time limit and was ended (Events=1, %s)\n";
inline constexpr char kCheckEventOn[] = "on";
inline constexpr char kCheckEventOff[] = "off";

// The account the service registered for this program runs as, which the
// check judges as (the account's name); and what the table asks of that
// account that it may not do: run a program, make a job's output in its
// folder (the folder), or make that folder where it is missing.
inline constexpr char kCheckServiceAccount[] = "The service runs as %s; the check judges as that account.\n\n";
inline constexpr char kCheckServiceAccountUnknown[] =
    "The service runs as %s, whose SID cannot be found; the check judges as the account it runs as.\n\n";
inline constexpr char kCheckServiceMayNotRun[] =
    "    warning: the service's account may not read and run this program, so its start fails\n";
inline constexpr char kCheckServiceMayNotWriteOutput[] =
    "    warning: the service's account may not make files in %s, so no job's output is kept\n";
inline constexpr char kCheckServiceMayNotMakeOutput[] =
    "    warning: the service's account may not make the folder %s, so no job's output is kept\n";
// VeskNT -status: what each entry did last and when it is due next, from
// the table, the settings and the state file. Times as the state keeps
// them: ISO 8601 local time with its offset.
inline constexpr char kStatusHeader[] = "Status of %s and the startup list of %s, at %s\n";
inline constexpr char kStatusNoState[] = "No state is kept in %s yet: the scheduler has not run since it keeps one.\n";
inline constexpr char kStatusStateUnusable[] =
    "The state file %s cannot be used (%s): the scheduler sets it aside when it next starts.\n";
inline constexpr char kStatusStateNotAFile[] = "The state file %s is %s, not a plain file, so no state is kept.\n";
inline constexpr char kStatusRunning[] = "The scheduler started %s and runs (its state written %s).\n";
inline constexpr char kStatusStopped[] = "The scheduler started %s and stopped %s.\n";
// Leaves both endings open, as a state that records a start and no stop does not by itself tell a
// scheduler that died from one that still runs.
inline constexpr char kStatusEndedUnseen[] =
    "The scheduler started %s and last wrote its state %s; it ended without its stop, or runs still.\n";
inline constexpr char kStatusTableUnreadable[] = "The schedule table %s cannot be read.\n";
inline constexpr char kStatusLine[] = "\nline %u: %s \"%s\"\n";
inline constexpr char kStatusStartupEntry[] = "\nRun%u: \"%s\"\n";
inline constexpr char kStatusLastStart[] = "    last start: %s\n";
inline constexpr char kStatusNever[] = "never";
// The %s takes kStatusNoOutcome or one of the outcome texts below, which are formats and have to
// be filled before they come here.
inline constexpr char kStatusLastOutcome[] = "    last outcome: %s\n";
inline constexpr char kStatusNoOutcome[] = "none yet";
inline constexpr char kStatusExited[] = "ended with exit code %s after %s s, at %s";
inline constexpr char kStatusSignal[] = "ended by signal %u (%s) after %s s, at %s";
// Filled in two steps: kStatusTimeLimitCode or kStatusTimeLimitSignal first, then its result as
// the first %s here, which gives "with exit code 1 after 300 s".
inline constexpr char kStatusTimeLimit[] = "ended at its time limit, with %s after %s s, at %s";
inline constexpr char kStatusTimeLimitCode[] = "exit code %s";
inline constexpr char kStatusTimeLimitSignal[] = "signal %u (%s)";
inline constexpr char kStatusSkipped[] = "not started at %s: its last job still ran (Overlap=skip)";
inline constexpr char kStatusStartFailed[] = "could not be started at %s: %s";
inline constexpr char kStatusRunningJobs[] = "    running: %u job(s) since its last start\n";
inline constexpr char kStatusRanOnAtStop[] =
    "    %u job(s) of it still ran when the scheduler stopped, unwatched since\n";
inline constexpr char kStatusFailures[] = "    failures in a row: %u\n";
inline constexpr char kStatusMissed[] = "    missed at its last catch-up: %u times since %s, run once for them\n";
inline constexpr char kStatusSpreadOff[] =
    "This host's starts come at the beginning of each minute (SpreadSeconds=0).\n";
// The offset comes before SpreadSeconds here, and after it in kCheckSpreadOn. All three are %u, so
// arguments copied from there would compile and print a wrong offset.
inline constexpr char kStatusSpreadOn[] =
    "This host's starts come %u.%03u s into each minute (SpreadSeconds=%u, an offset from the machine's name).\n";
inline constexpr char kStatusSpreadNoName[] =
    "This host's starts come at the beginning of each minute: SpreadSeconds=%u, but the machine's name cannot be "
    "had.\n";
inline constexpr char kStatusCatchUpOn[] = "Minutes missed within the last %u hours are caught up (CatchUpHours).\n";
inline constexpr char kStatusCatchUpOff[] = "Minutes missed are not caught up (CatchUpHours=0).\n";
inline constexpr char kStatusNextDue[] = "    next due: %s\n";
// The 366 is written in and does not follow kDaysAhead, so a change to how far the search looks
// has to be made here too.
inline constexpr char kStatusNeverDue[] = "never, within the coming 366 days";
// For startup entries, which wait for a start of the scheduler and not for a minute.
inline constexpr char kStatusAtStart[] = "when the scheduler next starts";
inline constexpr char kStatusNoStartup[] = "\nNo startup list in %s.\n";
// The fleet table's lines, and what the fleet decided at each one's last due minute.
inline constexpr char kStatusFleetLine[] = "\nfleet line %u: %s \"%s\"\n";
inline constexpr char kStatusFleetDecision[] = "    fleet's last decision: %s\n";
inline constexpr char kStatusFleetRanHere[] = "ran on this host, for its due minute %s";
inline constexpr char kStatusFleetRanElsewhere[] = "ran on host \"%s\", for its due minute %s";
inline constexpr char kStatusFleetNotRun[] = "ran nowhere at its due minute %s: %s";
inline constexpr char kStatusFleetOff[] =
    "\nThe fleet is off (no section Fleet in force in %s), so the lines of %s run nowhere.\n";
inline constexpr char kStatusFleetTableUnreadable[] = "\nThe fleet table %s cannot be read.\n";
inline constexpr char kStatusNeverWhileFleetOff[] = "never, while the fleet is off";

// Section Fleet, the store's answer, and the fleet table.
inline constexpr char kCheckFleetOff[] =
    "\nNo section Fleet in %s: the fleet is off, and the fleet table is not read.\n";
// Printed both when the section holds and when it is refused, so that the refusal stands under its
// header.
inline constexpr char kCheckFleetHeader[] = "\nFleet settings in force, from section Fleet of %s:\n";
inline constexpr char kCheckFleetRefused[] =
    "    warning: %s=\"%s\" is not taken: %s; the scheduler logs that at its start and runs no fleet line\n";
inline constexpr char kCheckFleetEndpoints[] = "    Endpoints: the store's members %s\n";
inline constexpr char kCheckFleetPrefix[] = "    Prefix: keys under \"%s/\"\n";
inline constexpr char kCheckFleetHost[] = "    Host: this host claims as \"%s\"\n";
inline constexpr char kCheckFleetTimeout[] = "    TimeoutMs: %u ms for each call of the store\n";
inline constexpr char kCheckFleetAuthority[] = "    CAFile: the store's certificate must lead to %s\n";
inline constexpr char kCheckFleetCertificate[] = "    CertFile, KeyFile: this host shows %s with the key %s\n";
inline constexpr char kCheckFleetThumbprint[] =
    "    CertificateThumbprint: this host shows the certificate %s of the machine's store\n";
inline constexpr char kCheckFleetUser[] = "    User: \"%s\", with the password of PasswordFile (not shown)\n";
inline constexpr char kCheckFleetStoreVersion[] = "    The store answers: etcd version %s\n";
inline constexpr char kCheckFleetStoreFailed[] =
    "    warning: the store does not answer: %s; while it does not, no fleet line runs\n";
inline constexpr char kCheckFleetTableHeader[] = "\nFleet table %s, each line run on one host of the fleet:\n";
inline constexpr char kCheckFleetTableMissing[] = "\nThere is no fleet table %s: no fleet line runs.\n";
// Has no newline in front because it follows kCheckFleetTableHeader, while the three warnings
// below stand in place of that header and begin with one.
inline constexpr char kCheckFleetTableUnused[] =
    "warning: the fleet is off (see section Fleet above), so none of these lines runs\n";
inline constexpr char kCheckFleetTableNotAFile[] =
    "\nwarning: the fleet table %s is %s, not a plain file, so the scheduler refuses it\n";
inline constexpr char kCheckFleetTableTooLarge[] = "\nwarning: the fleet table %s is too large to be read\n";
inline constexpr char kCheckFleetTableUnreadable[] = "\nwarning: the fleet table %s cannot be read\n";
inline constexpr char kCheckThisFleetTable[] = "this fleet table and runs none of its lines";
inline constexpr char kCheckEventFleetTaskNotRun[] =
    "    %u warning: a fleet line ran nowhere, as the store could not be asked (Events=1, %s)\n";
