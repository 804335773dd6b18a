/*
 * Reads one table and prints a report on it, on the settings and on the fleet table, closing with
 * a line of counts. A single Check goes through all the reports: the time, code page, calendar and
 * zone change are put into it before CheckLines runs, and its counts decide the return value. The
 * table's text is used as read or after conversion, and its buffers must last until the lines are
 * done.
 */
#include "check/table_check.h"

#include <cstdio>
#include <ctime>

#include "check/check_messages.h"
#include "check/check_state.h"
#include "check/fleet_report.h"
#include "check/line_report.h"
#include "check/next_due.h"
#include "check/report_text.h"
#include "check/settings_report.h"
#include "check/trust_report.h"
#include "platform/platform.h"
#include "scheduler/program_files.h"
#include "scheduler/program_folder.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/table_scan.h"
#include "scheduler/table_text.h"

int RunTableCheck(const ProgramFiles* files, const char* tablePath, const char* settingsPath,
                  const CheckedService* service)
{
    if (files == nullptr) {
        std::printf(kCheckDirectoryTooLong, static_cast<int>(kPathSize - 1));
        return 1;
    }
    // A table named by the caller takes the place of the program's own; the fleet table is the
    // program's in either case.
    const char* table = tablePath != nullptr ? tablePath : files->table;

    Check check;
    check.showsHighBytes = PlatformConsoleShowsHighBytes();
    ClockReading now;
    PlatformReadClock(&now);
    check.now = std::mktime(&now.local);

    // Judged as the service judges, for its account, counted before anything is opened.
    bool counted = service != nullptr && CountServiceAccount(*service);
    // Opened and judged as the scheduler opens it; a table the rule refuses
    // is still read, to be shown, since the check starts nothing.
    TrustVerdict verdict;
    FileHandle file = OpenFileOfPath(table, FileUse::Table, &verdict);
    ContentBuffer content;
    size_t length = 0;
    uint64_t size = 0;
    // A file that could not be opened is treated as unreadable, so both failures meet in one
    // branch below, where the verdict tells whether the path was no file at all.
    TableContent read = file != kNoFile ? ReadTableContent(file, &content, &length, &size) : TableContent::Unreadable;
    if (file != kNoFile) {
        PlatformCloseFile(file);
    }
    if (read == TableContent::TooLarge) {
        std::printf(kCheckTableTooLarge, table, size, kMaxTableSize);
        return 1;
    }
    if (read != TableContent::Read) {
        ReleaseContentBuffer(&content);
        if (verdict.trust == Trust::NotAFile) {
            std::printf(kCheckTableNotAFile, table, FoundText(verdict.found));
        } else {
            std::printf(kCheckCannotRead, table);
        }
        return 1;
    }
    // The text as the scan reads it: a table with a byte-order mark is put
    // into the system's code page first, as the scheduler puts it.
    TableEncoding encoding = TableEncodingOf(content.data, length);
    ConvertedTable converted;
    const char* text = content.data;
    if (encoding != TableEncoding::Ansi) {
        bool done = ConvertTableText(content.data, length, encoding, &converted);
        // The raw bytes are not needed once converted, whether that succeeded or not; from here
        // `text` and `length` must both come from `converted`.
        ReleaseContentBuffer(&content);
        if (!done) {
            ReleaseConvertedTable(&converted);
            std::printf(kCheckCannotRead, table);
            return 1;
        }
        text = converted.text.data;
        length = converted.length;
        check.unconverted = converted.unconverted;
    }
    check.codePage = PlatformCodePageName();
    std::printf(kCheckHeader, table, TimeText(check.now).c_str());
    if (encoding == TableEncoding::Ansi) {
        std::printf(kCheckEncodingNone, check.codePage);
    } else {
        std::printf(kCheckEncodingMark, EncodingName(encoding), check.codePage);
    }
    std::printf("\n");
    if (service != nullptr) {
        ReportServiceAccount(*service, counted);
    }
    ReportTrust(&check, verdict, kCheckThisTable);
    // The calendar comes before the zone change, which is looked up in it, and before the lines,
    // whose due times need it.
    MakeDueCalendar(check.now, kDaysAhead + 1, &check.calendar);
    check.zoneChange = FirstZoneChange(check.calendar);
    ReportZoneChange(check);
    CheckLines(&check, text, length);
    // Both releases run for either encoding: a converted table has given up its content already,
    // and one without a mark never filled `converted`, so each call must accept an empty buffer.
    ReleaseContentBuffer(&content);
    ReleaseConvertedTable(&converted);

    if (settingsPath != nullptr) {
        CheckSettings(&check, settingsPath, SettingsChecked::Named);
    } else {
        CheckSettings(&check, files->settings, SettingsChecked::InPlace);
    }
    CheckFleetTable(&check, files->fleetTable);
    const Counts& c = check.counts;
    std::printf(kCheckSummary, c.entries, c.comments, c.notEntries, c.warnings, c.invalidFields);
    std::fflush(stdout);
    // Comments and valid entries do not count against the table: 5 entries and 2 comments give 0,
    // and a single warning makes it 1.
    return c.notEntries + c.warnings + c.invalidFields > 0 ? 1 : 0;
}
