// Every text that the scheduler writes to the activity log.
#pragma once

#include <cinttypes>

inline constexpr char kLogTimestampFormat[] = "%02u.%02u.%u %02u:%02u:%02u ";

inline constexpr char kLogServiceStarted[] = "Vesk service has being started.\r\n";
inline constexpr char kLogCantRunService[] = "Can't run service.\r\n";
inline constexpr char kLogServiceStopped[] = "Vesk service has beeing stopped.\r\n";
inline constexpr char kLogTryToRunTask[] = "Try to run task \"%s\"";
inline constexpr char kLogLaunchSuccess[] = " - success.\r\n";
inline constexpr char kLogLaunchFailure[] = " - failure.\r\n";
// What ends every line; it begins the next one when a launch report's end was lost.
inline constexpr char kLogLineEnd[] = "\r\n";
inline constexpr char kLogCantUnderstand[] = "Can't understand: \"%s\"\r\n";
// After a launch report's " - failure.": the command and the system's reason.
inline constexpr char kLogTaskNotStarted[] = "Task \"%s\" could not be started: %s\r\n";

inline constexpr char kLogTableTooLarge[] =
    "Schedule table not read: its size of %" PRIu64 " bytes is over the limit of %" PRIu64 " bytes.\r\n";
// A table that is there but cannot be opened or read, and once it can again:
// the path and the system's reason.
inline constexpr char kLogTableUnreadable[] = "%s \"%s\" cannot be read: %s. Nothing of it starts.\r\n";
inline constexpr char kLogTableReadable[] = "%s \"%s\" can be read again.\r\n";
// A table that is not there, and once it has been read again: the path.
inline constexpr char kLogTableMissing[] =
    "Schedule table \"%s\" is missing. Nothing starts until it is there again.\r\n";
inline constexpr char kLogTableBack[] = "Schedule table \"%s\" is there again.\r\n";
// A line of a table written in Unicode that the system's code page cannot
// hold exactly: its number (as the check counts them), the table's path and
// the code page; past the lines said, how many more there are.
inline constexpr char kLogLineNotConverted[] =
    "Line %u of schedule table \"%s\" does not start: its text cannot be written exactly in %s.\r\n";
inline constexpr char kLogMoreLinesNotConverted[] =
    "%u more lines of schedule table \"%s\" do not start, for the same reason.\r\n";
// A table or settings file that another account may change: what it is, its
// path, the account, what it may change ("it", "its folder", another folder,
// a link on its way), and what the scheduler does. The same for the
// activity log and its renamed copies, which must be the scheduler's own.
inline constexpr char kLogFileUntrusted[] =
    "%s \"%s\" refused: %s may change %s, where only the system, the administrators and the scheduler's own "
    "account may. %s\r\n";
// The same where that account is the service's own, as which every job runs
// too: a job must not say what runs.
inline constexpr char kLogFileUntrustedByOwnAccount[] =
    "%s \"%s\" refused: %s may change %s, and the service and each of its jobs run as that account, which may "
    "change only the files the scheduler writes. %s\r\n";
inline constexpr char kLogFileRightsUnreadable[] = "%s \"%s\" refused: its rights cannot be read (%s). %s\r\n";
inline constexpr char kLogFileTrustedAgain[] =
    "%s \"%s\" is protected again: only the system, the administrators and the scheduler's own account may change "
    "it.\r\n";
// A name that holds no plain file: what it should be, its path, what it
// holds, and what the scheduler does.
inline constexpr char kLogFileNotAFile[] = "%s \"%s\" refused: it is %s, not a plain file. %s\r\n";
inline constexpr char kLogTableName[] = "Schedule table";
inline constexpr char kLogSettingsName[] = "Settings file";
inline constexpr char kLogActivityLogName[] = "Activity log";
inline constexpr char kLogRenamedLogName[] = "Renamed log";
inline constexpr char kLogFleetTableName[] = "Fleet table";
inline constexpr char kLogFleetSecretName[] = "Fleet's secret file";
inline constexpr char kLogChangesItself[] = "it";
inline constexpr char kLogChangesFolder[] = "its folder";
inline constexpr char kLogChangesOtherFolder[] = "the folder \"%s\"";
inline constexpr char kLogChangesFolderAbove[] = "a folder above it";
inline constexpr char kLogChangesLink[] = "the link \"%s\" on its way";
// An account whose membership of the Administrators group could not be
// learned in time, which counts as not trusted.
inline constexpr char kLogAccountUnconfirmed[] =
    "%s (whose membership of the Administrators group could not be learned within a second)";
inline constexpr char kLogTableNotStarted[] = "Nothing of it starts.";
inline constexpr char kLogSettingsNotUsed[] = "Its startup list does not run and its job settings do not hold.";
inline constexpr char kLogFleetOff[] = "The fleet's lines run nowhere.";
inline constexpr char kLogLogLinesLost[] = "The log's lines are lost while it is there.";
inline constexpr char kLogRenamedLogKept[] =
    "The log is not renamed while it is there, and grows past its size until it is moved away.";
// What a name holds in place of a plain file or folder.
inline constexpr char kLogFoundLink[] = "a link";
inline constexpr char kLogFoundReparsePoint[] = "a reparse point (a link or a junction)";
inline constexpr char kLogFoundFolder[] = "a folder";
inline constexpr char kLogFoundFile[] = "a file";
inline constexpr char kLogFoundDevice[] = "a device";
inline constexpr char kLogFoundPipe[] = "a pipe";
inline constexpr char kLogFoundOther[] = "a special file";
// A log kept within a size whose renamed copies' names would not fit: the
// log, the last copy's number, and the longest path the system takes. Said
// once, at the start; the log is written all the same.
inline constexpr char kLogRotationTooLong[] =
    "The log \"%s\" is not renamed to keep it within its size: the name of its last copy, \"%s.%u\", would pass "
    "the %zu characters the system takes for a path, so the log grows past its size.\r\n";
// The program folder, followed at each tick: a folder put in its place.
inline constexpr char kLogProgramFolderReplaced[] =
    "The program folder \"%s\" was replaced by another folder of that name; the scheduler goes on with that one "
    "and judges its files anew.\r\n";
// The lock, checked at each tick against its name: removed or replaced,
// then taken anew, held by another scheduler, or not to be had (the
// system's reason).
inline constexpr char kLogLockTakenAgain[] =
    "The lock \"%s\" was removed or replaced; the scheduler holds the lock of the file now there.\r\n";
inline constexpr char kLogLockTakenOver[] =
    "The lock \"%s\" was removed or replaced, and another scheduler holds the file now there, so this one "
    "stops.\r\n";
inline constexpr char kLogLockUnavailableAgain[] =
    "The lock \"%s\" was removed or replaced, and the file now there cannot be had (%s); the scheduler goes on and "
    "tries again at each minute.\r\n";
inline constexpr char kLogSettingsTooLarge[] =
    "Settings file not read: its size of %" PRIu64 " bytes is over the limit of %" PRIu64 " bytes.\r\n";
// A command whose unquoted program path could name several files, with the
// candidates in the order the system tries them: "a", "b" and 2 more.
inline constexpr char kLogAmbiguousProgram[] =
    "Task \"%s\" not started: its program path has no quotes and could name %d files, in the order tried: %s.\r\n";
inline constexpr char kLogCandidate[] = "\"%s\"";
inline constexpr char kLogCandidateSeparator[] = ", ";
inline constexpr char kLogMoreCandidates[] = " and %d more";

// Watched jobs (section Jobs of the settings file). The command in quotes is
// the one of the job's launch report.
inline constexpr char kLogJobEnded[] = "Task \"%s\" ended with exit code %s after %s s.\r\n";
inline constexpr char kLogExitCode[] = "%" PRIu32;
inline constexpr char kLogExitCodeWithHex[] = "%" PRIu32 " (0x%08" PRIX32 ")";  // a status code of the system
inline constexpr uint32_t kLogExitCodeHexFrom = 0xC0000000u;
inline constexpr char kLogJobEndedBySignal[] = "Task \"%s\" was ended by signal %" PRIu32 " (%s) after %s s.\r\n";
inline constexpr char kLogRunSeconds[] = "%" PRId64 ".%03d";
inline constexpr char kLogStillRunning[] =
    "Task \"%s\" not started: still running since %02u.%02u.%u %02u:%02u:%02u.\r\n";
inline constexpr char kLogTimeLimit[] = "Task \"%s\" ran for %" PRIu32 " min and is being ended.\r\n";
inline constexpr char kLogNotEndable[] =
    "Task \"%s\" runs without its time limit: it could not be given a group of processes of its own.\r\n";
// With section Jobs' Output: a folder where no file can be made, or that is
// refused, once until a file can be made again, with the reason: the
// system's, or one of those that follow; and the end of an end line whose
// job wrote something.
inline constexpr char kLogOutputUnavailable[] =
    "Job output cannot be kept in \"%s\": %s; jobs start without it until it can.\r\n";
// The folder fails the access rule: the account, and what it may change (it
// or a folder above, as kLogChanges... say).
inline constexpr char kLogOutputFolderUntrusted[] =
    "%s may change %s, where only the system, the administrators and the scheduler's own account may";
// Something else is there in the folder's place (kLogFound...).
inline constexpr char kLogOutputFolderNotAFolder[] = "it is %s, not a folder";
inline constexpr char kLogOutputFolderRightsUnreadable[] = "its rights cannot be read (%s)";
// A folder whose path leaves no room for the names of its files: the
// folder, the longest name, and the longest path the system takes. Said
// once; no output is kept in it for the run.
inline constexpr char kLogOutputFolderTooLong[] =
    "Job output cannot be kept in \"%s\": its path leaves no room for the names of its files, as with \"%s\" a "
    "path would pass the %zu characters the system takes; jobs start without it.\r\n";
// A write to a run's file that failed (a full disk): the file and the
// system's reason. Once, until a write succeeds again.
inline constexpr char kLogOutputWriteFailed[] =
    "Job output could not be written to \"%s\": %s; the rest of that run's output is dropped, and the file's end "
    "says how much where it can. This is said again only after a write has succeeded.\r\n";
inline constexpr char kLogJobOutputAt[] = "; its output is in \"%s\".\r\n";
// A job that has ended, whose output pipe what it left running still held
// when the scheduler needed the descriptor: its command and the run's file.
inline constexpr char kLogOutputReleased[] =
    "Task \"%s\" has ended, but what it left running still holds its output open: to keep descriptors free, its "
    "output is no longer kept in \"%s\".\r\n";
inline constexpr char kLogTasksStillRunning[] = "%" PRIu64 " tasks still running.\r\n";
// A local time as the log's lines name one.
inline constexpr char kLogTimeOfDay[] = "%02u.%02u.%u %02u:%02u:%02u";

// Starts asked for now (VeskNT -run). Before the launch report, or the line
// of an overlap: the entry, and who asked (their account as the system names
// it, natively with its number, and their process).
inline constexpr char kLogStartAskedForLine[] = "Line %" PRIu32 " of the table is started now, as %s asked.\r\n";
inline constexpr char kLogStartAskedForKey[] = "Run%" PRIu32 " of the startup list is started now, as %s asked.\r\n";
inline constexpr char kLogStartAskedForFleetLine[] =
    "Line %" PRIu32 " of the fleet table is started now on this host, without a claim, as %s asked.\r\n";
inline constexpr char kLogAsker[] = "%s (pid %" PRIu32 ")";
inline constexpr char kLogAskerWithUid[] = "%s (uid %" PRIu32 ", pid %" PRIu32 ")";
// A request that starts nothing: who asked, the entry, and why.
inline constexpr char kLogRequestRefused[] = "A request of %s to start %s now is refused: %s.\r\n";
inline constexpr char kLogRequestLine[] = "line %" PRIu32;
inline constexpr char kLogRequestKey[] = "Run%" PRIu32;
inline constexpr char kLogRequestFleetLine[] = "fleet line %" PRIu32;
inline constexpr char kLogRequestNoSuchLine[] = "the table has no such line";
inline constexpr char kLogRequestNoSuchKey[] = "the startup list that the scheduler read at its start has no such key";
inline constexpr char kLogRequestNotAnEntry[] = "the line is not an entry";
inline constexpr char kLogRequestLineChanged[] = "the line is not what the scheduler reads now";
inline constexpr char kLogRequestKeyChanged[] = "its value is not what the scheduler read at its start";
inline constexpr char kLogRequestTableUnread[] = "the scheduler does not read its table now";
inline constexpr char kLogRequestNoSuchFleetLine[] = "the fleet table has no such line";
inline constexpr char kLogRequestFleetTableUnread[] = "the scheduler does not read its fleet table now";
// A caller that may not ask, and a request none can read: who asked.
inline constexpr char kLogRequestNotAllowed[] =
    "A request of %s is refused: only the system, the administrators and the scheduler's own account may ask.\r\n";
inline constexpr char kLogRequestNotUnderstood[] = "A request of %s is refused: it is none this scheduler reads.\r\n";
// The endpoint of requests, said once when it cannot be had (the system's
// reason), and once when it can again.
inline constexpr char kLogRequestsUnavailable[] =
    "Requests to start an entry now (VeskNT -run) cannot be taken: %s.\r\n";
inline constexpr char kLogRequestsAvailable[] = "Requests to start an entry now (VeskNT -run) can be taken again.\r\n";

// The daylight-saving rule (scheduler/due_minutes.h): a line of fixed hours
// in the second pass of a repeated hour, with the local time that repeats;
// and one that runs at the jump for the first skipped minute it was due in.
inline constexpr char kLogFixedHoursPassedOver[] =
    "Task \"%s\" not started: its hours are fixed, and %02u:%02u came once already, before the clocks went "
    "back.\r\n";
inline constexpr char kLogSkippedHourRun[] =
    "Task \"%s\" runs now in place of %02u:%02u, which the clocks skipped as they went forward.\r\n";
// Minutes missed (CatchUpHours): the first and the last of them, why, and
// how many lines were due in them and start once each, how far apart.
inline constexpr char kLogMissedMinutes[] =
    "Minutes %s to %s were missed (%s): %u tasks due in them start once each, %u ms apart.\r\n";
inline constexpr char kLogMissedNoneDue[] = "Minutes %s to %s were missed (%s): no task was due in them.\r\n";
inline constexpr char kLogMissedBeyondReach[] =
    "Minutes missed before %s are not caught up: CatchUpHours=%u reaches no further back.\r\n";
inline constexpr char kLogMissedNotRunning[] = "the scheduler was not running";
inline constexpr char kLogMissedSlept[] = "the machine was asleep";
inline constexpr char kLogMissedClockSetForward[] = "the clock was set forward";
inline constexpr char kLogMissedBusy[] = "the scheduler could not look at the clock in time";
// Where the state of the last run does not say how far it got.
inline constexpr char kLogMissedUnknown[] =
    "The minutes missed before this start are not caught up: the state file does not say when the scheduler "
    "was last up.\r\n";
// Before each caught-up start: the command, how often it was due and since when.
inline constexpr char kLogCaughtUp[] = "Task \"%s\" was due %u times since %s and missed: it runs once now.\r\n";
// At the stop, the caught-up starts that had not come yet.
inline constexpr char kLogCatchUpsDropped[] = "%u caught-up tasks not started: the scheduler stops.\r\n";
// A missed minute as the log names it: "22.12.2026 10:06".
inline constexpr char kLogMinuteFormat[] = "%02u.%02u.%u %02u:%02u";
// SpreadSeconds without a machine name to spread by.
inline constexpr char kLogNoMachineName[] =
    "The machine's name cannot be had, so the starts of its minutes are not spread (SpreadSeconds=%u).\r\n";

// The warnings of section Jobs' Events=1, as the system log gets them; the
// message table of the program (framework/events.mc) renders the same texts
// from the insertion strings, in the same order.
inline constexpr char kEventTextTaskNotStarted[] = "Task \"%s\" could not be started: %s";
inline constexpr char kEventTextTaskFailed[] = "Task \"%s\" failed: it ended with %s after %s s.%s";
inline constexpr char kEventTextTaskTimedOut[] =
    "Task \"%s\" reached its time limit of %s min and was ended: it ended with %s after %s s.%s";
// How a job ended, for those texts; and why a start was refused.
inline constexpr char kEventTextExitCode[] = "exit code %s";
inline constexpr char kEventTextSignal[] = "signal %" PRIu32 " (%s)";
// The last insertion string of a job's failure: where its output is, or none.
inline constexpr char kEventTextOutput[] = " Its output is in \"%s\".";
inline constexpr char kEventTextAmbiguousProgram[] = "its program path has no quotes and could name %d files";

// The state file, VeskNT.state, beside the log: one that cannot be used is
// set aside under another name (the path, that name, and why), or cannot
// be (and why); one that cannot be written, once until it can again.
inline constexpr char kLogStateSetAside[] =
    "State file \"%s\" set aside as \"%s\": %s. The scheduler starts with no state of its entries.\r\n";
inline constexpr char kLogStateNotSetAside[] =
    "State file \"%s\" not used: %s; it cannot be set aside as \"%s\" (%s), and the next write replaces it.\r\n";
inline constexpr char kStateCutShort[] = "it is cut short, or no JSON";
inline constexpr char kStateForeign[] = "it is no state file of VeskNT's";
inline constexpr char kStateUnknownVersion[] = "it is of version %lld, which this version does not know";
inline constexpr char kStateInvalid[] = "it holds a value this version does not take";
inline constexpr char kStateTooLarge[] = "its size of %" PRIu64 " bytes is over the limit of %" PRIu64 " bytes";
inline constexpr char kStateUnreadable[] = "it cannot be read (%s)";
inline constexpr char kLogStateUnwritable[] =
    "State file \"%s\" cannot be written: %s; the scheduler tries again at its next change.\r\n";
inline constexpr char kLogStateWritable[] = "State file \"%s\" is written again.\r\n";
inline constexpr char kLogStateName[] = "State file";
inline constexpr char kLogStateNotKept[] = "The entries' states are not kept while it is there.";
// The metrics of section Jobs' Metrics: a folder that cannot take them, or
// a file that cannot be written there, once until they can again.
inline constexpr char kLogMetricsUnwritable[] =
    "Metrics cannot be written to \"%s\": %s; the scheduler tries again at its next change.\r\n";
inline constexpr char kLogMetricsWritable[] = "Metrics are written to \"%s\" again.\r\n";
inline constexpr char kLogMetricsFolderName[] = "Metrics folder";
inline constexpr char kLogMetricsNotWritten[] = "No metrics are written to it while it is so.";
// Why a whole file could not be written: too little was written (a full disk).
inline constexpr char kWriteCutShort[] = "only %" PRIu64 " of %" PRIu64 " bytes could be written";

// Why a call of the fleet's store failed, for the log line of each fleet
// line that then runs nowhere. Each member that could not be reached is named
// with the system's reason, "; " between them; an answer that is an error
// gives the member, the HTTP status and etcd's own message.
inline constexpr char kStoreUnreachable[] = "the store cannot be reached (%s)";
inline constexpr char kStoreMemberFailed[] = "%s: %s";
inline constexpr char kStoreMemberSeparator[] = "; ";
inline constexpr char kStoreNoTimeLeft[] = "no time was left within %" PRIu32 " ms";
inline constexpr char kStoreNoMembers[] = "the store has no members set";
inline constexpr char kStoreAnswered[] = "the store at %s answered %d: %s";
inline constexpr char kStoreUserRefused[] = "the store at %s refused the user \"%s\": %s";
inline constexpr char kStoreAnswerUnreadable[] = "the store at %s gave an answer that cannot be read: %s";
inline constexpr char kStoreCallFailed[] = "the call of the store could not be made: %s";
// What an answer that cannot be read lacks.
inline constexpr char kStoreNotJson[] = "it is not a JSON object";
inline constexpr char kStoreNoToken[] = "it has no token";
inline constexpr char kStoreNoLeaseId[] = "it has no lease id";
inline constexpr char kStoreNoHolder[] = "the key is held, but no holder is given";
inline constexpr char kStoreHolderNotBase64[] = "the holder is not base64";
inline constexpr char kStoreNoVersion[] = "it has no version";

// Section Fleet: the section in force at the start, and a value that is not
// taken, which turns the fleet off (the key, its value as written, why).
inline constexpr char kLogFleetOn[] = "Fleet lines are claimed as host \"%s\" under \"%s/\" in the store at %s.\r\n";
inline constexpr char kLogFleetSettingRefused[] =
    "Fleet setting %s=\"%s\" not taken: %s. The fleet's lines run nowhere.\r\n";
inline constexpr char kLogFleetValueTooLong[] = "it is too long";
inline constexpr char kLogFleetNoEndpoints[] = "no member of the store is named";
inline constexpr char kLogFleetEndpointsBad[] =
    "the members are http:// or https:// addresses, at most 8, separated by commas or blanks";
inline constexpr char kLogFleetPrefixBad[] =
    "a prefix is up to 63 letters, digits, \"-\", \"_\", \".\" and \"/\" between them";
inline constexpr char kLogFleetNameBad[] = "a name is 1 to 63 printable characters without blanks";
inline constexpr char kLogFleetNoMachineName[] = "the machine's name cannot be had, so Host= must name this host";
inline constexpr char kLogFleetTimeoutBad[] = "the time is a number of milliseconds from 100 to 10000";
inline constexpr char kLogFleetThumbprintNotHere[] =
    "a certificate is named by its thumbprint on Windows; here CertFile= and KeyFile= name its files";
inline constexpr char kLogFleetFilesNotHere[] =
    "on Windows the authority and the client's certificate are taken from the machine's stores, the certificate "
    "by CertificateThumbprint=";
inline constexpr char kLogFleetThumbprintBad[] = "a thumbprint is 40 hexadecimal digits";
inline constexpr char kLogFleetKeyWithoutCertificate[] = "a key file needs CertFile= too";
inline constexpr char kLogFleetCertificateWithoutKey[] = "a certificate file needs KeyFile= too";
inline constexpr char kLogFleetPasswordWithoutUser[] = "a password file needs User= too";
inline constexpr char kLogFleetUserWithoutPassword[] = "a user needs PasswordFile= too";
inline constexpr char kLogFleetFileUnopened[] = "the file cannot be opened or read";
inline constexpr char kLogFleetFileRefused[] = "the file is refused, as the line above says";
inline constexpr char kLogFleetPasswordTooLong[] = "the password is longer than 255 bytes";
inline constexpr char kLogFleetPasswordEmpty[] = "the file's first line, the password, is empty";

// A fleet line due this minute: held by another host (its name as the store
// holds it, made printable), or run nowhere since the store could not be
// asked (the command, and why: one of the store's texts above).
inline constexpr char kLogFleetTaskHeld[] = "Fleet task \"%s\" runs on host \"%s\" this minute.\r\n";
inline constexpr char kLogFleetTaskNotRun[] = "Fleet task \"%s\" runs nowhere this minute: %s.\r\n";
inline constexpr char kEventTextFleetTaskNotRun[] = "Fleet task \"%s\" runs nowhere this minute: %s.";
inline constexpr char kLogFleetMinuteUnnamed[] = "its minute cannot be written in a key";
inline constexpr char kLogFleetNoWorker[] = "the fleet's thread cannot be begun";
inline constexpr char kLogFleetMinuteOver[] = "the minute ended before the store was asked";
