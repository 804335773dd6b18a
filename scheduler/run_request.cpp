#include "scheduler/run_request.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/windows_rules/ascii.h"

namespace {

// A request: "VeskNT run <line|key|fleet> <number> <wait|nowait> <length> <sent>\n"
// and the `sent` bytes of the text. An answer: "VeskNT answer <kind>
// <watched> <signaled> <timedOut> <code> <milliseconds> <signal> <sent>\n"
// and the text's bytes; <signal> is "-" for none. Numbers are decimal without sign or leading zeros; a message
// is read only when its first line is exactly what the maker would write for
// the values read, and the bytes after it are exactly `sent`.
constexpr char kRequestFormat[] = "VeskNT run %s %" PRIu32 " %s %" PRIu32 " %zu\n";
constexpr char kAnswerFormat[] = "VeskNT answer %s %d %d %d %" PRIu32 " %" PRId64 " %s %zu\n";
constexpr char kNoSignal[] = "-";
constexpr size_t kHeaderSize = 128;

// In the order of EntryKind.
constexpr const char* kEntryWords[] = {"line", "key", "fleet"};
constexpr const char* kWaitWords[] = {"nowait", "wait"};
// In the order of RunAnswerKind.
constexpr const char* kAnswerWords[] = {"started", "ended",   "skipped",    "failed",  "none",         "notentry",
                                        "changed", "refused", "unreadable", "stopped", "notunderstood"};

// Writes the header and the text after it; 0 when they do not fit.
size_t Join(const char* header, int headerLength, const char* text, size_t length, char* message, size_t size)
{
    if (headerLength <= 0 || static_cast<size_t>(headerLength) >= kHeaderSize ||
        static_cast<size_t>(headerLength) + length > size) {
        return 0;
    }
    std::memcpy(message, header, static_cast<size_t>(headerLength));
    std::memcpy(message + headerLength, text, length);
    return static_cast<size_t>(headerLength) + length;
}

// The first line of `message`, with its line feed, as a string in `header`;
// false when there is none within kHeaderSize.
bool TakeHeader(const char* message, size_t length, char (&header)[kHeaderSize], size_t* headerLength)
{
    const char* end = static_cast<const char*>(std::memchr(message, '\n', length < kHeaderSize ? length : kHeaderSize));
    if (end == nullptr || std::memchr(message, '\0', static_cast<size_t>(end - message)) != nullptr) {
        return false;
    }
    *headerLength = static_cast<size_t>(end - message) + 1;
    std::memcpy(header, message, *headerLength);
    header[*headerLength] = '\0';
    return true;
}

template <size_t N>
int IndexOf(const char* word, const char* const (&words)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (std::strcmp(word, words[i]) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A decimal number without sign or leading zero, of at most `digits` digits.
bool ReadNumber(const char* text, int digits, uint32_t* number)
{
    size_t length = std::strlen(text);
    if (length == 0 || length > static_cast<size_t>(digits) || (text[0] == '0' && length > 1)) {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    *number = value;
    return true;
}

}  // namespace

size_t MakeRunRequest(const RunRequest& request, char* message, size_t size)
{
    size_t sent = request.length < kRunTextSize - 1 ? request.length : kRunTextSize - 1;
    char header[kHeaderSize];
    int headerLength =
        std::snprintf(header, sizeof header, kRequestFormat, kEntryWords[static_cast<size_t>(request.entry.kind)],
                      request.entry.number, kWaitWords[request.wait ? 1 : 0], request.length, sent);
    return Join(header, headerLength, request.text, sent, message, size);
}

bool ParseRunRequest(const char* message, size_t length, RunRequest* request)
{
    char header[kHeaderSize];
    size_t headerLength = 0;
    if (!TakeHeader(message, length, header, &headerLength)) {
        return false;
    }
    char entryWord[8];
    char waitWord[8];
    RunRequest read{};
    size_t sent = 0;
    if (std::sscanf(header, "VeskNT run %7s %" SCNu32 " %7s %" SCNu32 " %zu", entryWord, &read.entry.number, waitWord,
                    &read.length, &sent) != 5) {
        return false;
    }
    int entry = IndexOf(entryWord, kEntryWords);
    int wait = IndexOf(waitWord, kWaitWords);
    if (entry < 0 || wait < 0 || sent >= kRunTextSize || sent != length - headerLength ||
        sent != (read.length < kRunTextSize - 1 ? read.length : kRunTextSize - 1)) {
        return false;
    }
    read.entry.kind = static_cast<EntryKind>(entry);
    read.wait = wait == 1;
    std::memcpy(read.text, message + headerLength, sent);
    read.text[sent] = '\0';
    // Only the maker's own form: no sign, no leading zero, one blank apart.
    char made[kHeaderSize + kRunTextSize];
    if (MakeRunRequest(read, made, sizeof made) != length || std::memcmp(made, message, headerLength) != 0) {
        return false;
    }
    *request = read;
    return true;
}

size_t MakeRunAnswer(const RunAnswer& answer, char* message, size_t size)
{
    size_t textLength = strnlen(answer.text, sizeof answer.text - 1);
    char header[kHeaderSize];
    // A signal's name is a word of letters and digits, or none.
    const char* signal = answer.signalName[0] != '\0' ? answer.signalName : kNoSignal;
    for (const char* c = answer.signalName; *c != '\0'; ++c) {
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) {
            return 0;
        }
    }
    int headerLength = std::snprintf(header, sizeof header, kAnswerFormat, kAnswerWords[static_cast<int>(answer.kind)],
                                     answer.watched ? 1 : 0, answer.signaled ? 1 : 0, answer.timedOut ? 1 : 0,
                                     answer.code, answer.milliseconds, signal, textLength);
    return Join(header, headerLength, answer.text, textLength, message, size);
}

bool ParseRunAnswer(const char* message, size_t length, RunAnswer* answer)
{
    char header[kHeaderSize];
    size_t headerLength = 0;
    if (!TakeHeader(message, length, header, &headerLength)) {
        return false;
    }
    char kindWord[16];
    int watched = 0;
    int signaled = 0;
    int timedOut = 0;
    size_t sent = 0;
    RunAnswer read{};
    if (std::sscanf(header, "VeskNT answer %15s %d %d %d %" SCNu32 " %" SCNd64 " %15s %zu", kindWord, &watched,
                    &signaled, &timedOut, &read.code, &read.milliseconds, read.signalName, &sent) != 8) {
        return false;
    }
    if (std::strcmp(read.signalName, kNoSignal) == 0) {
        read.signalName[0] = '\0';
    }
    int kind = IndexOf(kindWord, kAnswerWords);
    if (kind < 0 || (watched | signaled | timedOut) > 1 || (watched | signaled | timedOut) < 0 ||
        sent >= sizeof read.text || sent != length - headerLength ||
        std::memchr(message + headerLength, '\0', sent) != nullptr) {
        return false;
    }
    read.kind = static_cast<RunAnswerKind>(kind);
    read.watched = watched == 1;
    read.signaled = signaled == 1;
    read.timedOut = timedOut == 1;
    std::memcpy(read.text, message + headerLength, sent);
    read.text[sent] = '\0';
    char made[kHeaderSize + sizeof read.text];
    if (MakeRunAnswer(read, made, sizeof made) != length || std::memcmp(made, message, headerLength) != 0) {
        return false;
    }
    *answer = read;
    return true;
}

bool ParseRunTarget(const char* argument, EntryRef* entry)
{
    uint32_t number = 0;
    // Run0 to Run31, as section Startup names its keys.
    if (FoldAsciiCase(argument[0]) == 'r' && FoldAsciiCase(argument[1]) == 'u' && FoldAsciiCase(argument[2]) == 'n') {
        if (!ReadNumber(argument + 3, 2, &number) || number >= static_cast<uint32_t>(kStartupKeyCount)) {
            return false;
        }
        *entry = {EntryKind::StartupList, number};
        return true;
    }
    // A line of the fleet table as the check numbers it, F1 and on: never
    // to be read as a line of the table.
    bool fleet = FoldAsciiCase(argument[0]) == 'f';
    // A line as the check numbers it: 1 and more.
    if (!ReadNumber(argument + (fleet ? 1 : 0), 9, &number) || number == 0) {
        return false;
    }
    *entry = {fleet ? EntryKind::FleetLine : EntryKind::TableLine, number};
    return true;
}
