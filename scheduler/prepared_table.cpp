#include "scheduler/prepared_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "scheduler/entry_match.h"
#include "scheduler/entry_state.h"
#include "scheduler/entry_syntax.h"
#include "scheduler/field_expression.h"
#include "scheduler/scheduler_limits.h"

namespace {

// The values a tick gives each field, in the order of the fields.
struct FieldDomain {
    int32_t low;
    int32_t high;
};
constexpr FieldDomain kFieldDomains[kTimeFieldCount] = {{0, 59}, {0, 23}, {1, 31}, {0, 6}};
constexpr int kMinutes = 60;
constexpr size_t kRows = kMinutes + 1;  // the minutes' rows, then the row of lines read as they lie
constexpr uint64_t kEveryMinute = (uint64_t{1} << kMinutes) - 1;

// A line not yet prepared, read where it lies as ScanTableContent reads it:
// ruled out in place, or read whole. The last line of the content, which
// ends at no line end, is read from a copy that ends it.
void ScanLineAsItLies(const char* start, size_t length, bool last, uint32_t number, const FieldValues& values,
                      const std::tm* tickTime, FixedHours fixedHours)
{
    char copy[kLineSize];
    if (last) {
        std::memcpy(copy, start, length);
        copy[length] = '\0';
        start = copy;
    }
    if (!EntryRuledOut(start, values)) {
        HandleTableLine(start, length, number, tickTime, fixedHours);
    }
}

// The lines of a content as ScanTableContent walks and numbers them, from a
// line start on: the runs between line ends, the LF of a CR LF passed over
// uncounted, and a last line without a line end numbered after the others.
struct LineWalk {
    const char* content;
    size_t length;
    size_t ended;     // one past the last line end
    size_t next;      // where the next line starts
    uint32_t number;  // of the line before it
    bool done;
};

LineWalk WalkFrom(const char* content, size_t length, size_t next, uint32_t number)
{
    size_t ended = length;
    while (ended > 0 && content[ended - 1] != '\r' && content[ended - 1] != '\n') {
        --ended;
    }
    return {content, length, ended, next, number, false};
}

// The walk past the line that ends at `stop`, a line end before the content's last one.
void StepPast(LineWalk* walk, size_t stop)
{
    walk->next = stop + 1;
    if (walk->next < walk->ended && std::memcmp(walk->content + stop, "\r\n", 2) == 0) {
        ++walk->next;
    }
}

bool NextLine(LineWalk* walk, size_t* start, size_t* length)
{
    if (walk->next < walk->ended) {
        const char* stop = FindLineEnd(walk->content + walk->next, walk->content + walk->ended);
        ++walk->number;
        *start = walk->next;
        *length = static_cast<size_t>(stop - (walk->content + walk->next));
        StepPast(walk, static_cast<size_t>(stop - walk->content));
        return true;
    }
    if (!walk->done && walk->ended < walk->length) {
        walk->done = true;
        ++walk->number;
        *start = walk->ended;
        *length = walk->length - walk->ended;
        return true;
    }
    return false;
}

// Only these lines are read whole by the scan; others say nothing.
bool MayBeAnEntry(size_t length)
{
    return length - 1 < kMaxLineLength;
}

// The set of values of field `field` whose text is `text`: the text tested
// at every value of the field's domain exactly as the whole reading tests
// it. False when it cannot be read at some value.
bool SetOfField(int field, const char* text, uint64_t* set)
{
    *set = 0;
    for (int32_t value = kFieldDomains[field].low; value <= kFieldDomains[field].high; ++value) {
        FieldMatch match = FieldMatches(text, value);
        if (match == FieldMatch::Invalid) {
            return false;
        }
        *set |= static_cast<uint64_t>(match == FieldMatch::Match) << value;
    }
    return true;
}

// The sets of the field texts met while lines are prepared, by text and
// field: a table repeats its texts (`*`, `0`, `*/15`, `8-18`), and each is
// tested at every value only once. Memory of the preparation alone, sized to
// the lines prepared; texts longer than a slot holds are not kept. The text
// itself is compared: no set is taken for another text.
struct KnownField {
    bool used;
    bool readable;
    uint8_t field;
    uint8_t length;
    char text[20];
    uint64_t set;
};
struct KnownFields {
    KnownField* slots = nullptr;  // null when there is no memory for them: every text is then tested
    size_t count = 0;             // a power of two
};
constexpr int kKnownFieldProbes = 8;
constexpr size_t kMostKnownFields = 1024;

KnownFields MakeKnownFields(size_t lines)
{
    size_t count = 64;
    while (count < kMostKnownFields && count < 4 * lines) {
        count *= 2;
    }
    return {new (std::nothrow) KnownField[count](), count};
}

bool KnownSetOfField(const KnownFields& known, int field, const char* text, uint64_t* set)
{
    size_t length = std::strlen(text);
    if (known.slots == nullptr || length > sizeof KnownField::text) {
        return SetOfField(field, text, set);
    }
    uint32_t hash = 2166136261u ^ static_cast<uint32_t>(field);
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    }
    for (int probe = 0; probe < kKnownFieldProbes; ++probe) {
        KnownField& slot = known.slots[(hash + static_cast<uint32_t>(probe)) & (known.count - 1)];
        if (!slot.used) {
            slot.used = true;
            slot.field = static_cast<uint8_t>(field);
            slot.length = static_cast<uint8_t>(length);
            std::memcpy(slot.text, text, length);
            slot.readable = SetOfField(field, text, &slot.set);
            *set = slot.set;
            return slot.readable;
        }
        if (slot.field == field && slot.length == length && std::memcmp(slot.text, text, length) == 0) {
            *set = slot.set;
            return slot.readable;
        }
    }
    return SetOfField(field, text, set);
}

// The sets of values of the line's fields. False when the line can never be
// due nor say anything: no entry, or a field that no value matches before
// any that cannot be read.
bool PrepareLine(const KnownFields& known, const char* start, size_t length, uint64_t* sets)
{
    char line[kLineSize];
    std::memcpy(line, start, length);
    line[length] = '\0';
    FieldText fields[kTimeFieldCount];
    char command[kCommandSize];
    if (!ParseEntry(line, fields, command)) {
        return false;
    }
    for (int i = 0; i < kTimeFieldCount; ++i) {
        if (!KnownSetOfField(known, i, fields[i], &sets[i])) {
            // Reported wherever the fields before it match: from here on,
            // the line is left to the whole reading.
            for (int j = i; j < kTimeFieldCount; ++j) {
                sets[j] = ~uint64_t{0};
            }
            return true;
        }
        if (sets[i] == 0) {
            return false;
        }
    }
    return true;
}

uint64_t* RowOf(const PreparedTable& table, size_t row)
{
    return table.byMinute + row * table.words;
}

// The 64 bits of `words` (`size` words) from bit `at` on; none past the end.
uint64_t BitsFrom(const uint64_t* words, size_t size, size_t at)
{
    const size_t word = at / 64;
    const size_t bit = at % 64;
    uint64_t bits = word < size ? words[word] >> bit : 0;
    if (bit != 0 && word + 1 < size) {
        bits |= words[word + 1] << (64 - bit);
    }
    return bits;
}

// Bits [from, from + count) of `source` (`size` words) set at [to, to +
// count) of `target`, whose bits there are clear.
void CopyBits(uint64_t* target, size_t to, const uint64_t* source, size_t size, size_t from, size_t count)
{
    for (size_t done = 0; done < count; done += 64) {
        const size_t run = std::min<size_t>(64, count - done);
        uint64_t bits = BitsFrom(source, size, from + done);
        if (run < 64) {
            bits &= (uint64_t{1} << run) - 1;
        }
        const size_t word = (to + done) / 64;
        const size_t bit = (to + done) % 64;
        target[word] |= bits << bit;
        if (bit != 0 && (bits >> (64 - bit)) != 0) {
            target[word + 1] |= bits >> (64 - bit);
        }
    }
}

// The line at `index`, read as it lies until now, prepared from its text.
void PrepareKeptLine(PreparedTable* table, const char* content, const KnownFields& known, size_t index)
{
    PreparedLine& line = table->lines[index];
    uint64_t sets[kTimeFieldCount] = {};
    if (PrepareLine(known, content + line.start, line.length, sets)) {
        for (uint64_t bits = sets[0] & kEveryMinute; bits != 0; bits &= bits - 1) {
            RowOf(*table, static_cast<size_t>(std::countr_zero(bits)))[index / 64] |= uint64_t{1} << (index % 64);
        }
        line.hours = static_cast<uint32_t>(sets[1]);
        line.days = static_cast<uint32_t>(sets[2]);
        line.weekdays = static_cast<uint8_t>(sets[3]);
    }
    RowOf(*table, kMinutes)[index / 64] &= ~(uint64_t{1} << (index % 64));
    --table->plain;
}

// Every line still read as it lies, outside [newFrom, newTo), prepared: its
// text was the same at the last tick.
void PrepareKeptPlainLines(PreparedTable* table, const char* content, size_t newFrom, size_t newTo)
{
    const size_t waiting = table->plain - (newTo - newFrom);
    if (waiting == 0) {
        return;
    }
    KnownFields known = MakeKnownFields(waiting);
    const uint64_t* plain = RowOf(*table, kMinutes);
    for (size_t word = 0; word < table->words; ++word) {
        for (uint64_t bits = plain[word]; bits != 0; bits &= bits - 1) {
            const size_t index = word * 64 + static_cast<size_t>(std::countr_zero(bits));
            if (index < newFrom || index >= newTo) {
                PrepareKeptLine(table, content, known, index);
            }
        }
    }
    delete[] known.slots;
}

}  // namespace

void ReleasePreparedTable(PreparedTable* table)
{
    delete[] table->byMinute;
    *table = PreparedTable{};
}

namespace {

// The lines at [from, to) of `table`, in order, as ScanPreparedTable scans them.
void ScanPreparedLines(const PreparedTable& table, const char* content, const PreparedTick& tick, size_t from,
                       size_t to)
{
    const uint32_t hour = uint32_t{1} << tick.time->tm_hour;
    const uint32_t day = uint32_t{1} << tick.time->tm_mday;
    const uint8_t weekday = static_cast<uint8_t>(1u << tick.time->tm_wday);
    const FieldValues values = TickFieldValues(tick.time);
    // Only the lines whose minute field matches, and those read as they lie:
    // most prepared lines are not visited at all.
    const uint64_t* lines = RowOf(table, static_cast<size_t>(tick.time->tm_min));
    const uint64_t* plain = RowOf(table, kMinutes);
    for (size_t word = from / 64; word * 64 < to; ++word) {
        uint64_t visited = lines[word] | plain[word];
        if (word == from / 64 && from % 64 != 0) {
            visited &= ~uint64_t{0} << (from % 64);
        }
        if (to - word * 64 < 64) {
            visited &= (uint64_t{1} << (to - word * 64)) - 1;
        }
        for (uint64_t bits = visited; bits != 0; bits &= bits - 1) {
            const int bit = std::countr_zero(bits);
            const PreparedLine& line = table.lines[word * 64 + static_cast<size_t>(bit)];
            const char* start = content + line.start;
            if ((plain[word] >> bit & 1) != 0) {
                ScanLineAsItLies(start, line.length, line.start + line.length == table.length, line.number, values,
                                 tick.time, tick.fixedHours);
            } else if ((line.hours & hour) != 0 && (line.days & day) != 0 && (line.weekdays & weekday) != 0) {
                HandleTableLine(start, line.length, line.number, tick.time, tick.fixedHours);
            }
        }
    }
}

// The next line of the walk read as ScanTableContent reads it: ruled out in
// place, where the search for its end goes on, or read whole.
bool ScanNextLine(LineWalk* walk, const FieldValues& values, const PreparedTick& tick, size_t* start, size_t* length)
{
    if (walk->next < walk->ended) {
        const char* line = walk->content + walk->next;
        const char* end = walk->content + walk->ended;
        const char* readTo = line;
        const bool ruledOut = EntryRuledOut(line, values, &readTo);
        const char* stop = FindLineEnd(readTo, end);
        ++walk->number;
        *start = walk->next;
        *length = static_cast<size_t>(stop - line);
        if (!ruledOut && MayBeAnEntry(*length)) {
            HandleTableLine(line, *length, walk->number, tick.time, tick.fixedHours);
        }
        StepPast(walk, static_cast<size_t>(stop - walk->content));
        return true;
    }
    if (!NextLine(walk, start, length)) {
        return false;
    }
    if (MayBeAnEntry(*length)) {
        ScanLineAsItLies(walk->content + *start, *length, true, walk->number, values, tick.time, tick.fixedHours);
    }
    return true;
}

}  // namespace

bool RefreshPreparedTable(const char* content, size_t length, const UnchangedBytes& unchanged, PreparedTable* table,
                          const PreparedTick* tick)
{
    if (table->made && unchanged.prefix == length && length == table->length) {
        PrepareKeptPlainLines(table, content, 0, 0);
        if (tick != nullptr) {
            BeginScanOfEntries();
            ScanPreparedLines(*table, content, *tick, 0, table->count);
        }
        return true;
    }
    // The last lines, taken from `table`, which is made anew.
    PreparedTable last = std::move(*table);
    *table = PreparedTable{};
    if (!last.made) {
        ReleasePreparedTable(&last);
    }
    // The last lines that lie whole before the first changed byte: the same
    // lines at the same places, with the same numbers. The byte after each
    // is its line end there too.
    const size_t prefix = last.made ? unchanged.prefix : 0;
    const size_t kept = static_cast<size_t>(
        std::partition_point(last.lines.begin(), last.lines.end(),
                             [prefix](const PreparedLine& line) { return line.start + line.length < prefix; }) -
        last.lines.begin());
    if (tick != nullptr) {
        BeginScanOfEntries();
        ScanPreparedLines(last, content, *tick, 0, kept);
    }
    LineWalk walk = WalkFrom(content, length, 0, 0);
    if (kept > 0) {
        const PreparedLine& line = last.lines[kept - 1];
        walk.number = line.number;
        StepPast(&walk, line.start + line.length);
    }
    // The lines from there on read anew (and scanned as they lie), up to one
    // whose place and text are those of a last line, moved, within the
    // unchanged end: from there on the lines are the last ones, their numbers
    // moved alike.
    const int64_t shift = last.made ? unchanged.shift : 0;
    const size_t suffix = last.made ? unchanged.suffix : length;
    size_t moved = kept;
    while (moved < last.count && static_cast<int64_t>(last.lines[moved].start) + shift < static_cast<int64_t>(suffix)) {
        ++moved;
    }
    std::vector<PreparedLine> fresh;
    fresh.reserve(last.made ? last.count - std::min(last.count, kept) + 16 : length / 40 + 16);
    const FieldValues values = tick != nullptr ? TickFieldValues(tick->time) : FieldValues{};
    int64_t renumber = 0;
    bool synced = false;
    // Where the next last line lies in this content, moved.
    auto movedStart = [&]() {
        return moved < last.count ? static_cast<int64_t>(last.lines[moved].start) + shift : INT64_MAX;
    };
    // Whether the line at `position`, `lineLength` bytes long, is the next
    // last line moved: the lines from it on are the last ones.
    auto syncsAt = [&](size_t position, size_t lineLength) {
        while (moved < last.count && movedStart() < static_cast<int64_t>(position)) {
            ++moved;
        }
        if (movedStart() == static_cast<int64_t>(position) && last.lines[moved].length == lineLength) {
            renumber = static_cast<int64_t>(walk.number) + 1 - last.lines[moved].number;
            synced = true;
        }
        return synced;
    };
    // The loop of ScanTableContent over the lines that end at a line end,
    // each also noted as a line read anew.
    const char* const end = content + walk.ended;
    const char* at = content + walk.next;
    int64_t nextMoved = movedStart();
    while (at < end) {
        const size_t position = static_cast<size_t>(at - content);
        if (static_cast<int64_t>(position) >= nextMoved) {
            if (syncsAt(position, static_cast<size_t>(FindLineEnd(at, end) - at))) {
                break;
            }
            nextMoved = movedStart();
        }
        ++walk.number;
        const char* readTo = at;
        const bool ruledOut = tick == nullptr || EntryRuledOut(at, values, &readTo);
        const char* stop = FindLineEnd(readTo, end);
        const size_t lineLength = static_cast<size_t>(stop - at);
        if (MayBeAnEntry(lineLength)) {
            if (!ruledOut) {
                HandleTableLine(at, lineLength, walk.number, tick->time, tick->fixedHours);
            }
            fresh.push_back({0, 0, static_cast<uint32_t>(position), walk.number, static_cast<uint16_t>(lineLength), 0});
        }
        at = stop + 1;
        if (at < end && std::memcmp(stop, "\r\n", 2) == 0) {
            ++at;
        }
    }
    walk.next = static_cast<size_t>(at - content);
    LineWalk atSync = walk;
    if (!synced && walk.ended < length && !syncsAt(walk.ended, length - walk.ended)) {
        // The last line, without a line end, read from a copy that ends it.
        size_t start = 0;
        size_t lineLength = 0;
        NextLine(&walk, &start, &lineLength);
        atSync = walk;
        if (MayBeAnEntry(lineLength)) {
            if (tick != nullptr) {
                ScanLineAsItLies(content + start, lineLength, true, walk.number, values, tick->time, tick->fixedHours);
            }
            fresh.push_back({0, 0, static_cast<uint32_t>(start), walk.number, static_cast<uint16_t>(lineLength), 0});
        }
    }
    size_t movedEnd = moved;
    while (synced && movedEnd < last.count &&
           static_cast<int64_t>(last.lines[movedEnd].start) + shift + last.lines[movedEnd].length <=
               static_cast<int64_t>(length)) {
        ++movedEnd;
    }
    const size_t count = kept + fresh.size() + (movedEnd - moved);
    const size_t words = (count + 63) / 64;
    if (kept == 0 && movedEnd == moved) {
        ReleasePreparedTable(&last);  // nothing of it is kept: its memory goes before more is taken
    }
    uint64_t* byMinute = new (std::nothrow) uint64_t[kRows * words + 1]();
    if (byMinute == nullptr) {
        ReleasePreparedTable(&last);
        // The lines not yet scanned, as they lie.
        size_t start = 0;
        size_t lineLength = 0;
        while (tick != nullptr && ScanNextLine(&atSync, values, *tick, &start, &lineLength)) {
        }
        return false;
    }
    PreparedTable made;
    if (count == fresh.size()) {
        made.lines = std::move(fresh);
    } else {
        made.lines.reserve(count);
        made.lines.insert(made.lines.end(), last.lines.begin(), last.lines.begin() + static_cast<ptrdiff_t>(kept));
        made.lines.insert(made.lines.end(), fresh.begin(), fresh.end());
        for (size_t i = moved; i < movedEnd; ++i) {
            PreparedLine line = last.lines[i];
            line.start = static_cast<uint32_t>(static_cast<int64_t>(line.start) + shift);
            line.number = static_cast<uint32_t>(static_cast<int64_t>(line.number) + renumber);
            made.lines.push_back(line);
        }
    }
    const size_t freshCount = count - kept - (movedEnd - moved);
    made.count = count;
    made.byMinute = byMinute;
    made.words = words;
    made.length = length;
    made.made = true;
    for (size_t row = 0; row < kRows; ++row) {
        const uint64_t* from = last.byMinute == nullptr ? nullptr : RowOf(last, row);
        if (from != nullptr) {
            CopyBits(RowOf(made, row), 0, from, last.words, 0, kept);
            CopyBits(RowOf(made, row), kept + freshCount, from, last.words, moved, movedEnd - moved);
        }
    }
    for (size_t i = kept; i < kept + freshCount; ++i) {
        RowOf(made, kMinutes)[i / 64] |= uint64_t{1} << (i % 64);
    }
    for (size_t word = 0; word < words; ++word) {
        made.plain += static_cast<size_t>(std::popcount(RowOf(made, kMinutes)[word]));
    }
    ReleasePreparedTable(&last);
    *table = std::move(made);
    const size_t movedFrom = kept + freshCount;
    if (tick != nullptr) {
        ScanPreparedLines(*table, content, *tick, movedFrom, count);
    }
    PrepareKeptPlainLines(table, content, kept, movedFrom);
    return true;
}

void ScanPreparedTable(const PreparedTable& table, const char* content, const std::tm* tickTime, FixedHours fixedHours)
{
    BeginScanOfEntries();
    ScanPreparedLines(table, content, PreparedTick{tickTime, fixedHours}, 0, table.count);
}

bool TickInPreparedDomains(const std::tm* tickTime)
{
    const int32_t values[kTimeFieldCount] = {tickTime->tm_min, tickTime->tm_hour, tickTime->tm_mday, tickTime->tm_wday};
    for (int i = 0; i < kTimeFieldCount; ++i) {
        if (values[i] < kFieldDomains[i].low || values[i] > kFieldDomains[i].high) {
            return false;
        }
    }
    return true;
}
