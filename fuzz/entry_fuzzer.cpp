// ParseEntry and EntryMatches on any line of up to 511 bytes: an entry's
// fields are runs of field characters of at most 255, in line order, and its
// command is a run of the line, 1 to 511 characters, without a quote or a
// comment character; a line that is not an entry changes no buffer; and
// EntryMatches is exactly "an entry whose four fields match".
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scheduler/entry_match.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/field_expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxLineLength) {
        return 0;
    }
    StartCleanInput();
    std::string line(reinterpret_cast<const char*>(data), size);
    line.resize(line.find('\0') == std::string::npos ? line.size() : line.find('\0'));

    FieldText fields[kTimeFieldCount] = {"f0", "f1", "f2", "f3"};
    char command[kCommandSize] = "untouched";
    bool entry = ParseEntry(line.c_str(), fields, command);
    if (!entry) {
        FUZZ_CHECK(std::strcmp(command, "untouched") == 0);
        FUZZ_CHECK(std::strcmp(fields[0], "f0") == 0 && std::strcmp(fields[3], "f3") == 0);
    } else {
        size_t from = 0;
        for (const FieldText& field : fields) {
            size_t length = std::strlen(field);
            FUZZ_CHECK(length >= 1 && length <= kMaxFieldTextLength);
            FUZZ_CHECK(std::strspn(field, "0123456789*-/,") == length);
            size_t at = line.find(field, from);
            FUZZ_CHECK(at != std::string::npos);
            from = at + length;
        }
        size_t length = std::strlen(command);
        FUZZ_CHECK(length >= 1 && length <= kMaxCommandLength);
        FUZZ_CHECK(line.find(command, from) != std::string::npos);
        FUZZ_CHECK(std::strpbrk(command, "\"#;") == nullptr);
    }

    // The details that the table checker reads: why a line is not an entry,
    // and where an entry's command ends.
    FieldText again[kTimeFieldCount];
    char commandAgain[kCommandSize];
    EntryDetails details;
    FUZZ_CHECK(ParseEntry(line.c_str(), again, commandAgain, &details) == entry);
    FUZZ_CHECK((details.problem == EntryProblem::None) == entry);
    if (entry) {
        size_t length = std::strlen(command);
        FUZZ_CHECK(details.commandEnd >= length && details.commandEnd <= line.size());
        FUZZ_CHECK(line.compare(details.commandEnd - length, length, command) == 0);
        FUZZ_CHECK(!details.closed || (details.quoted && line[details.commandEnd] == '"'));
    }

    for (int minute : {0, 15, 59}) {
        std::tm time{};
        time.tm_min = minute;
        time.tm_hour = minute % 24;
        time.tm_mday = 1 + minute % 31;
        time.tm_wday = minute % 7;
        char matched[kCommandSize] = "untouched";
        bool due = EntryMatches(line.c_str(), matched, &time);
        auto matches = [](const char* text, int32_t value) { return FieldMatches(text, value) == FieldMatch::Match; };
        bool expected = entry && matches(fields[0], time.tm_min) && matches(fields[1], time.tm_hour) &&
                        matches(fields[2], time.tm_mday) && matches(fields[3], time.tm_wday);
        FUZZ_CHECK(due == expected);
        FUZZ_CHECK(std::strcmp(matched, entry ? command : "untouched") == 0);
    }
    return 0;
}
