// The match of a value against a field text in one pass, inline, for the
// table scan to test a field where it lies in its line.
#pragma once

#include <cstdint>

#include "scheduler/character_classes.h"
#include "scheduler/field_expression.h"
#include "scheduler/scheduler_limits.h"

// The states of ParseField's table.
enum class ParseState { ExpectItem, RangeOpen, ExpectStep, StepRead };

// A number of up to kMaxNumberDigits digits, held at INT32_MAX.
const char* ReadFieldNumber(const char* text, int32_t* number);

inline bool IsDigit(char c)
{
    return static_cast<unsigned char>(c) - 0x30u < 10;
}

// A number as ReadFieldNumber reads it, the usual one of one or two digits
// read straight and a longer one of up to nine without wider arithmetic
// (nine digits cannot pass INT32_MAX). `text` is at a digit.
inline const char* ReadShortNumber(const char* text, int32_t* number)
{
    uint32_t first = static_cast<unsigned char>(text[0]) - 0x30u;
    uint32_t second = static_cast<unsigned char>(text[1]) - 0x30u;
    if (second >= 10) {
        *number = static_cast<int32_t>(first);
        return text + 1;
    }
    if (!IsDigit(text[2])) {
        *number = static_cast<int32_t>(first * 10 + second);
        return text + 2;
    }
    const char* begin = text;
    uint32_t value = 0;
    for (uint32_t digit; (digit = static_cast<unsigned char>(*text) - 0x30u) < 10; ++text) {
        value = value * 10 + digit;
    }
    if (text - begin > 9) {
        return ReadFieldNumber(begin, number);
    }
    *number = static_cast<int32_t>(value);
    return text;
}

// Whether `c` ends a text: its NUL, and with kOtherBytesEnd any byte that is
// not a field character, as a time field ends in its line.
template <bool kOtherBytesEnd>
inline bool EndsFieldText(char c)
{
    return kOtherBytesEnd ? !IsOfClass(static_cast<unsigned char>(c), kFieldCharacter) : c == '\0';
}

// The state table of ParseField, read in one pass with each range tested
// against the value as it closes, so that no list is kept; one state a case,
// its cells in the order of the table's columns. A byte that neither ends
// the text nor is a field character is an error, as in ParseField. Returns
// where the reading stopped: after the step number, past which a text is not
// read, at the end of the text, or, for an invalid text, anywhere.
template <bool kOtherBytesEnd>
inline const char* MatchFieldText(const char* text, int32_t value, FieldMatch* match)
{
    int32_t low = 0;  // of the open range
    int32_t step = 1;
    int ranges = 0;
    bool held = false;  // a range closed so far holds the value
    auto close = [&](int32_t rangeLow, int32_t rangeHigh) {
        held = held || RangeHolds({rangeLow, rangeHigh}, value);
        return ++ranges <= kMaxFieldRanges;
    };
    *match = FieldMatch::Invalid;

    ParseState state = ParseState::ExpectItem;
    for (;;) {
        char c = *text;
        int32_t n = 0;
        switch (state) {
        case ParseState::ExpectItem:
            if (IsDigit(c)) {
                text = ReadShortNumber(text, &low);
                state = ParseState::RangeOpen;
                continue;
            }
            if (c == '*') {
                if (!close(kAnyValueLow, kAnyValueHigh)) {
                    return text;
                }
                state = ParseState::ExpectStep;
            } else if (c == ',') {
            } else if (c == '-') {
                return text;
            } else if (c == '/') {
                state = ParseState::ExpectStep;
            } else if (EndsFieldText<kOtherBytesEnd>(c)) {
                break;
            } else {
                return text;
            }
            ++text;
            continue;
        case ParseState::RangeOpen:
            if (IsDigit(c)) {
                text = ReadShortNumber(text, &n);
                if (!close(low, n)) {
                    return text;
                }
                state = ParseState::ExpectItem;
                continue;
            }
            if (c == '*' || c == '/') {
                return text;
            } else if (c == ',') {
                if (!close(low, low)) {
                    return text;
                }
                state = ParseState::ExpectItem;
            } else if (c == '-') {
            } else if (EndsFieldText<kOtherBytesEnd>(c)) {
                if (!close(low, low)) {
                    return text;
                }
                break;
            } else {
                return text;
            }
            ++text;
            continue;
        case ParseState::ExpectStep:
            if (IsDigit(c)) {
                text = ReadShortNumber(text, &step);
                if (step == 0) {
                    return text;
                }
                state = ParseState::StepRead;
                break;
            }
            if (c == '*' || c == ',' || c == '-') {
                return text;
            } else if (c == '/') {
            } else if (EndsFieldText<kOtherBytesEnd>(c)) {
                break;
            } else {
                return text;
            }
            ++text;
            continue;
        case ParseState::StepRead:
            break;
        }
        break;
    }
    *match = held && value % step == 0 ? FieldMatch::Match : FieldMatch::NoMatch;
    return text;
}

// The number of the one or two digits at `text`, which is at a digit.
// Returns where the reading stopped: at a third digit when the number is
// longer, which the caller must take for a text it does not read straight.
inline const char* ReadOneOrTwoDigits(const char* text, int32_t* number)
{
    uint32_t first = static_cast<unsigned char>(text[0]) - 0x30u;
    uint32_t second = static_cast<unsigned char>(text[1]) - 0x30u;
    if (second >= 10) {
        *number = static_cast<int32_t>(first);
        return text + 1;
    }
    *number = static_cast<int32_t>(first * 10 + second);
    return text + 2;
}

// RangeHolds with no branch: a range runs from its low end upwards to its
// high end on the circle of the 32-bit values, so a wrapped range passes the
// top of the circle on its way, and `value` lies in it when it is no further
// from the low end than the high end is.
inline bool InRange(int32_t low, int32_t high, int32_t value)
{
    return static_cast<uint32_t>(value) - static_cast<uint32_t>(low) <=
           static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
}

// The texts that fields hold nearly always, read straight: `*`, a number of
// one or two digits, two such numbers with a hyphen (a range) or a comma (a
// list of two) between them, and `*` or a range with a step. Each of these
// means what the state table makes of it. Returns where the reading stopped,
// as MatchFieldText does, or nullptr for any other text (a longer number or
// list, `5/2`, `1-`, `*,5`), which only the table reads.
template <bool kOtherBytesEnd>
inline const char* MatchUsualField(const char* text, int32_t value, FieldMatch* match)
{
    const char* p = text;
    bool held = false;
    bool mayStep = true;  // the table takes a step after `*` or a range, not after a lone number
    if (*p == '*') {
        held = InRange(kAnyValueLow, kAnyValueHigh, value);
        ++p;
    } else if (IsDigit(*p)) {
        int32_t first = 0;
        p = ReadOneOrTwoDigits(p, &first);
        char c = *p;
        if ((c == '-' || c == ',') && IsDigit(p[1])) {
            int32_t second = 0;
            p = ReadOneOrTwoDigits(p + 1, &second);
            held = c == '-' ? InRange(first, second, value) : value == first || value == second;
            mayStep = c == '-';
        } else {
            held = value == first;
            mayStep = false;
        }
    } else {
        return nullptr;
    }
    char c = *p;
    if (EndsFieldText<kOtherBytesEnd>(c)) {
        *match = held ? FieldMatch::Match : FieldMatch::NoMatch;
        return p;
    }
    if (c == '/' && mayStep && IsDigit(p[1])) {
        int32_t step = 0;
        p = ReadOneOrTwoDigits(p + 1, &step);
        if (step != 0 && !IsDigit(*p)) {
            // The table reads no further than the step.
            *match = held && value % step == 0 ? FieldMatch::Match : FieldMatch::NoMatch;
            return p;
        }
    }
    return nullptr;
}

// MatchFieldText, with the usual texts read straight (MatchUsualField).
template <bool kOtherBytesEnd>
inline const char* MatchField(const char* text, int32_t value, FieldMatch* match)
{
    if (const char* stop = MatchUsualField<kOtherBytesEnd>(text, value, match)) {
        return stop;
    }
    return MatchFieldText<kOtherBytesEnd>(text, value, match);
}
