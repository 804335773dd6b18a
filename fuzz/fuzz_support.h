// What the fuzz targets share: a clean fake platform for each input, and a
// check that stops the run with a message when something that must always
// hold does not.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/text.h"
#include "scheduler/activity_log.h"
#include "scheduler/guarded_files.h"
#include "scheduler/log_messages.h"
#include "scheduler/scheduler_limits.h"
#include "scheduler/table_text.h"

inline constexpr char kFuzzTable[] = "C:\\Vesk\\VeskNT.tab";
inline constexpr char kFuzzLog[] = "C:\\Vesk\\VeskNT.log";

// The lines of a table with a byte-order mark that the scan said last could
// not be written in the code page: whether there were any, and their digest.
inline bool gFuzzUnconvertedSaid = false;
inline uint64_t gFuzzUnconvertedDigest = 0;

inline void StartCleanInput()
{
    fake::Reset("2026-12-22 10:05:30");
    SetActivityLog(kFuzzLog);
    ForgetFileVerdicts();
    gFuzzUnconvertedSaid = false;
}

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: must hold: %s\n", __FILE__, __LINE__, #condition);                            \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// What the scan of `table` reads: the table itself, or, after a byte-order
// mark, the table put into the fake's code page (the conversion's own tests
// hold it to their cases; here each line left out must be empty, or a blank,
// and keep its place). `said` gets the log lines, without their time and with their line end, that name the lines
// left out before the scan reads any, unless the same lines were said last.
inline std::string TextAsScanned(const std::string& table, std::vector<std::string>* said)
{
    said->clear();
    TableEncoding encoding = TableEncodingOf(table.data(), table.size());
    if (encoding == TableEncoding::Ansi) {
        gFuzzUnconvertedSaid = false;
        return table;
    }
    ConvertedTable converted;
    FUZZ_CHECK(ConvertTableText(table.data(), table.size(), encoding, &converted));
    const std::string text(converted.text.data, converted.length);
    const std::vector<uint32_t> numbers = converted.unconverted;
    const uint64_t digest = converted.digest;
    ReleaseConvertedTable(&converted);

    // The lines of the text by their numbers, a CR LF one line end.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        FUZZ_CHECK(numbers[i] >= 1 && numbers[i] <= lines.size());
        FUZZ_CHECK(lines[numbers[i] - 1].empty() || lines[numbers[i] - 1] == " ");
        FUZZ_CHECK(i == 0 || numbers[i] > numbers[i - 1]);
    }

    if (numbers.empty()) {
        gFuzzUnconvertedSaid = false;
        return text;
    }
    if (gFuzzUnconvertedSaid && gFuzzUnconvertedDigest == digest) {
        return text;
    }
    gFuzzUnconvertedSaid = true;
    gFuzzUnconvertedDigest = digest;
    char message[kLogMessageSize];
    for (size_t i = 0; i < numbers.size() && i < kUnconvertedLinesSaid; ++i) {
        std::snprintf(message, sizeof message, kLogLineNotConverted, numbers[i], kFuzzTable, PlatformCodePageName());
        said->push_back(message);
    }
    if (numbers.size() > kUnconvertedLinesSaid) {
        std::snprintf(message, sizeof message, kLogMoreLinesNotConverted,
                      static_cast<unsigned>(numbers.size() - kUnconvertedLinesSaid), kFuzzTable);
        said->push_back(message);
    }
    return text;
}
