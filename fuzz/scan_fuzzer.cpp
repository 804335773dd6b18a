// The scan of a whole table of any bytes: what is started is exactly the
// commands of the lines that are entries due at the tick, in line order,
// each at most 511 characters and taken from its line, and the log is
// exactly the lines' messages and one whole launch line for each start. The
// lines are found here by a splitter of the fuzzer's own; a table with a
// byte-order mark is first put into the code page, and the log names the
// lines that cannot be written there before any other.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scheduler/entry_match.h"
#include "scheduler/table_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    StartCleanInput();
    std::tm tick{};
    tick.tm_min = data[0] % 60;
    tick.tm_hour = data[1] % 24;
    tick.tm_mday = 1 + data[2] % 31;
    tick.tm_wday = data[3] % 7;
    const std::string table(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::vector<std::string> said;
    const std::string text = TextAsScanned(table, &said);

    // What the scan must do, line by line: the messages of the line's fields,
    // then, for an entry due at the tick, its launch line.
    std::vector<std::string> expected;
    std::string expectedLog;
    for (const std::string& message : said) {
        expectedLog += "22.12.2026 10:05:30 " + message;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        std::string line = text.substr(start, stop - start);
        if (!line.empty() && line.size() <= kMaxLineLength) {
            char command[kCommandSize];
            size_t logged = fake::FileContent(kFuzzLog).size();
            bool due = EntryMatches(line.c_str(), command, &tick);
            expectedLog += fake::FileContent(kFuzzLog).substr(logged);
            if (due) {
                expected.push_back(command);
                expectedLog += "22.12.2026 10:05:30 Try to run task \"" + std::string(command) + "\" - success.\r\n";
                FUZZ_CHECK(line.find(command) != std::string::npos);
            }
        }
        start = stop + 1;
    }

    StartCleanInput();
    fake::SetFile(kFuzzTable, table);
    ScanScheduleTable(kFuzzTable, &tick);
    std::vector<std::string> started;
    for (const fake::Launch& launch : fake::Launches()) {
        FUZZ_CHECK(launch.command.size() >= 1 && launch.command.size() <= kMaxCommandLength);
        started.push_back(launch.command);
    }
    FUZZ_CHECK(started == expected);
    FUZZ_CHECK(fake::FileContent(kFuzzLog) == expectedLog);
    return 0;
}
