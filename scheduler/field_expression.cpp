#include "scheduler/field_expression.h"

#include <cstdint>
#include <cstring>

#include "scheduler/field_match.h"
#include "scheduler/scheduler_limits.h"

namespace {

// What the parser sees next: the columns of its state table, and anything
// else, which no field text holds.
enum class Token { Number, Star, Comma, Hyphen, Slash, Other, End };

}  // namespace

// A number is a run of at most kMaxNumberDigits digits; a longer run leaves
// its rest for the next number. Values past INT32_MAX are held at INT32_MAX,
// which no time value reaches.
const char* ReadFieldNumber(const char* text, int32_t* number)
{
    // Below 10^8 another digit cannot pass INT32_MAX: the usual numbers of one
    // or two digits take no wider arithmetic.
    uint32_t value = 0;
    int digits = 0;
    for (; digits < kMaxNumberDigits && *text >= '0' && *text <= '9'; ++digits, ++text) {
        uint32_t digit = static_cast<uint32_t>(*text - '0');
        if (value < 100000000) {
            value = value * 10 + digit;
        } else {
            uint64_t wide = static_cast<uint64_t>(value) * 10 + digit;
            value = wide > INT32_MAX ? static_cast<uint32_t>(INT32_MAX) : static_cast<uint32_t>(wide);
        }
    }
    *number = static_cast<int32_t>(value);
    return text;
}

namespace {

Token NextToken(const char** text, int32_t* number)
{
    char c = **text;
    if (c == '\0') {
        return Token::End;
    }
    if (c >= '0' && c <= '9') {
        *text = ReadFieldNumber(*text, number);
        return Token::Number;
    }
    ++*text;
    // One token a line, as the columns of the state table.
    // clang-format off
    switch (c) {
    case '*': return Token::Star;
    case ',': return Token::Comma;
    case '-': return Token::Hyphen;
    case '/': return Token::Slash;
    default: return Token::Other;
    }
    // clang-format on
}

struct RangeList {
    FieldRange* ranges;
    int count;

    bool Append(FieldRange range)
    {
        if (count == kMaxFieldRanges) {
            return false;
        }
        ranges[count++] = range;
        return true;
    }
};

}  // namespace

bool ParseField(const char* text, FieldRange* ranges, int* rangeCount, int32_t* step)
{
    RangeList list{ranges, 0};
    FieldRange open{0, 0};
    int32_t parsedStep = *step;  // the caller's, unless the text has a step
    ParseState state = ParseState::ExpectItem;

    while (state != ParseState::StepRead) {
        int32_t n = 0;
        Token token = NextToken(&text, &n);
        if (token == Token::End) {
            break;
        }
        if (token == Token::Other) {
            return false;
        }
        // The state table, one cell a line.
        // clang-format off
        switch (state) {
        case ParseState::ExpectItem:
            switch (token) {
            case Token::Number: open = {n, n}; state = ParseState::RangeOpen; break;
            case Token::Star:
                if (!list.Append({kAnyValueLow, kAnyValueHigh})) return false;
                state = ParseState::ExpectStep;
                break;
            case Token::Comma: break;
            case Token::Hyphen: return false;
            case Token::Slash: state = ParseState::ExpectStep; break;
            default: return false;
            }
            break;
        case ParseState::RangeOpen:
            switch (token) {
            case Token::Number:
                open.high = n;
                if (!list.Append(open)) return false;
                state = ParseState::ExpectItem;
                break;
            case Token::Star: return false;
            case Token::Comma:
                if (!list.Append(open)) return false;
                state = ParseState::ExpectItem;
                break;
            case Token::Hyphen: break;
            case Token::Slash: return false;
            default: return false;
            }
            break;
        case ParseState::ExpectStep:
            switch (token) {
            // A step of 0 would divide by zero in the match.
            case Token::Number:
                if (n == 0) return false;
                parsedStep = n;
                state = ParseState::StepRead;
                break;
            case Token::Star: return false;
            case Token::Comma: return false;
            case Token::Hyphen: return false;
            case Token::Slash: break;
            default: return false;
            }
            break;
        case ParseState::StepRead:
            break;
        }
        // clang-format on
    }
    if (state == ParseState::RangeOpen && !list.Append(open)) {
        return false;
    }
    *rangeCount = list.count;
    *step = parsedStep;
    return true;
}

bool FieldHasFixedValues(const char* text)
{
    FieldRange ranges[kMaxFieldRanges];
    int count = 0;
    // No step in the text leaves 0, which no step of a valid text is; in a
    // valid text every `*` is an item of its own.
    int32_t step = 0;
    return ParseField(text, ranges, &count, &step) && step == 0 && std::strchr(text, '*') == nullptr;
}

FieldMatch FieldMatches(const char* text, int32_t value)
{
    FieldMatch match;
    MatchField<false>(text, value, &match);
    return match;
}
