#include "scheduler/entry_syntax.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "scheduler/field_expression.h"

namespace {

enum CharacterClass : uint8_t {
    kFieldCharacter = 1,
    kCommentCharacter = 2,
    kCommandCharacter = 4,
    kQuote = 8,
};

constexpr std::array<uint8_t, 256> MakeCharacterClasses()
{
    std::array<uint8_t, 256> classes{};
    auto add = [&classes](const char* members, uint8_t characterClass) {
        for (; *members != '\0'; ++members) {
            classes[static_cast<unsigned char>(*members)] |= characterClass;
        }
    };
    add("0123456789*-/,", kFieldCharacter);
    add("#;", kCommentCharacter);
    add("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ:\\!$&()-{}_.", kCommandCharacter);
    add("\"", kQuote);
    return classes;
}

constexpr std::array<uint8_t, 256> kCharacterClasses = MakeCharacterClasses();

bool IsOfClass(unsigned char c, CharacterClass characterClass)
{
    return (kCharacterClasses[c] & characterClass) != 0;
}

// Phase 1: any byte that is neither a field nor a comment character closes the
// open field. Returns the position after the byte that closed the fourth field.
const unsigned char* ParseTimeFields(const unsigned char* p, FieldText (&fields)[kTimeFieldCount])
{
    int collected = 0;
    size_t openLength = 0;  // 0: no field is open
    while (collected < kTimeFieldCount) {
        unsigned char c = *p;
        if (c == '\0') {
            return nullptr;  // a field still open here is not collected
        }
        ++p;
        if (IsOfClass(c, kCommentCharacter)) {
            return nullptr;
        }
        if (IsOfClass(c, kFieldCharacter)) {
            if (openLength < kMaxFieldTextLength) {
                fields[collected][openLength] = static_cast<char>(c);
            }
            ++openLength;
            continue;
        }
        if (openLength > 0) {
            if (openLength > kMaxFieldTextLength) {
                return nullptr;
            }
            fields[collected][openLength] = '\0';
            ++collected;
            openLength = 0;
        }
    }
    return p;
}

// Phase 2: one word of command characters, or the text between quotes.
bool ParseCommand(const unsigned char* p, char (&command)[kCommandSize])
{
    size_t length = 0;
    bool quoted = false;
    bool started = false;
    while (length < kMaxCommandLength) {
        unsigned char c = *p;
        if (c == '\0' || IsOfClass(c, kCommentCharacter)) {
            break;
        }
        ++p;
        if (IsOfClass(c, kCommandCharacter) || (quoted && !IsOfClass(c, kQuote))) {
            command[length++] = static_cast<char>(c);
            started = true;
            continue;
        }
        if (started) {
            break;
        }
        if (IsOfClass(c, kQuote)) {
            if (quoted) {
                break;
            }
            quoted = true;
        }
    }
    command[length] = '\0';
    return length > 0;
}

}  // namespace

bool ParseEntry(const char* line, FieldText (&fields)[kTimeFieldCount], char (&command)[kCommandSize])
{
    // Work buffers, so that the caller's buffers never hold part of a line
    // that turns out not to be an entry.
    FieldText workFields[kTimeFieldCount];
    char workCommand[kCommandSize];

    const unsigned char* rest = ParseTimeFields(reinterpret_cast<const unsigned char*>(line), workFields);
    if (rest == nullptr || !ParseCommand(rest, workCommand)) {
        return false;
    }
    for (int i = 0; i < kTimeFieldCount; ++i) {
        std::strcpy(fields[i], workFields[i]);
    }
    std::strcpy(command, workCommand);
    return true;
}

bool EntryMatches(const char* line, char (&command)[kCommandSize], const std::tm* time)
{
    FieldText fields[kTimeFieldCount];
    if (!ParseEntry(line, fields, command)) {
        return false;
    }
    return FieldMatches(fields[0], time->tm_min) && FieldMatches(fields[1], time->tm_hour) &&
           FieldMatches(fields[2], time->tm_mday) && FieldMatches(fields[3], time->tm_wday);
}
