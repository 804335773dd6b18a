// Realistic schedule tables for the benchmarks: comments, blank lines,
// entries that are due and entries that are not, and a few invalid fields,
// in a fixed mix that repeats every 100 lines.
#pragma once

#include <string>

// `lines` lines; one line in `dueEvery` (0: none) is due at every minute.
inline std::string MakeTable(int lines, int dueEvery)
{
    static const char* const kNotDue[] = {
        "15 3 * * \"C:\\Tools\\backup.exe /daily /target:D:\\Backup\"",
        "0,30 8-18 * 1-5 C:\\Tools\\poll.exe",
        "45 23 1 * \"C:\\Program Files\\Reports\\month-end.cmd\"",
        "*/20 6-22/2 * * \"cmd /c C:\\Scripts\\rotate-logs.cmd\"",
        "59 22-2 */2 0,6 C:\\Tools\\cleanup.exe",
        "10-14 9 15 * \"C:\\Tools\\notify.exe -m payroll\"",
        "1 0 * 7 C:\\Tools\\never.exe",
    };
    static const char* const kComments[] = {
        "# nightly maintenance of the file server",
        "; reports for the finance department",
        "#   minute hour day-of-month day-of-week command",
    };
    std::string table;
    table.reserve(static_cast<size_t>(lines) * 48);
    for (int i = 0; i < lines; ++i) {
        if (dueEvery > 0 && i % dueEvery == dueEvery - 1) {
            table += "* * * * \"C:\\Tools\\heartbeat.exe -q\"";
        } else if (i % 100 == 37) {
            table += "5/2 * * * C:\\Tools\\broken-field.exe";  // invalid: reported at every tick
        } else if (i % 10 == 0) {
            table += kComments[(i / 10) % 3];
        } else if (i % 10 == 5) {
            // a blank line
        } else {
            table += kNotDue[i % 7];
        }
        table += "\r\n";
    }
    return table;
}
