// Field expressions: the text of one time field, a list of ranges and a step.
#pragma once

#include <cstdint>

// Low to high, both included; a wrapped range (low > high) covers the values
// from low upwards and from high downwards.
struct FieldRange {
    int32_t low;
    int32_t high;

    friend bool operator==(const FieldRange&, const FieldRange&) = default;
};

inline bool RangeHolds(const FieldRange& range, int32_t value)
{
    return range.low <= range.high ? (value >= range.low && value <= range.high)
                                   : (value >= range.low || value <= range.high);
}

// Parses `text` into at most kMaxFieldRanges ranges and its step. `*step` is
// in and out: the caller sets it to the step of a field that has none (1,
// every value) and only a step in the text changes it, so that the parse
// keeps no default of its own and the match needs no case for a field
// without a step. Returns false when the text is not a valid field
// expression; the outputs are then meaningless.
bool ParseField(const char* text, FieldRange* ranges, int* rangeCount, int32_t* step);

// Whether a valid field names fixed values: numbers, ranges and lists of
// them, with no `*` and no step. The daylight-saving rule asks it of a
// line's hour field: a line of fixed hours runs once for each local time it
// names, any other follows the clock. `*`, `*/2`, `0-23/2` and `1,/2` name
// no fixed values; `2`, `1-3` and `2,14` do.
bool FieldHasFixedValues(const char* text);

// Match when `value` is a multiple of the step and lies in one of the
// ranges; Invalid when the text is not a valid field expression. The text is
// read once and no ranges are kept.
enum class FieldMatch { Match, NoMatch, Invalid };
FieldMatch FieldMatches(const char* text, int32_t value);
