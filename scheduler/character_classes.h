// The classes of the bytes of a table line, as entries and their time fields
// are read.
#pragma once

#include <array>
#include <cstdint>

enum CharacterClass : uint8_t {
    kFieldCharacter = 1,
    kCommentCharacter = 2,
    kCommandCharacter = 4,
    kQuote = 8,
    kEndOfLine = 16,  // the NUL
    kLineEnd = 32,    // CR and LF: where a line read in place in the table ends
    // None of field, comment or line end: what separates time fields.
    kFieldSeparator = 64,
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
    add("\r\n", kLineEnd);
    classes[0] = kEndOfLine;
    for (uint8_t& characterClass : classes) {
        if ((characterClass & (kFieldCharacter | kCommentCharacter | kEndOfLine | kLineEnd)) == 0) {
            characterClass |= kFieldSeparator;
        }
    }
    return classes;
}

inline constexpr std::array<uint8_t, 256> kCharacterClasses = MakeCharacterClasses();

inline bool IsOfClass(unsigned char c, unsigned characterClasses)
{
    return (kCharacterClasses[c] & characterClasses) != 0;
}
