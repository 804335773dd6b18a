#include "scheduler/compared_read.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "scheduler/scheduler_limits.h"
#include "scheduler/table_text.h"

namespace {

// One piece of the table at a time, small enough to stay in the cache
// between its read and its comparison, and to cost a small share of the
// table's own memory; few enough pieces that the reads' own cost (a call to
// the server under Wine) stays small. Kept from tick to tick.
constexpr size_t kLeastPiece = 4 * 1024;
constexpr size_t kMostPiece = 256 * 1024;
constexpr size_t kPiecesOfATable = 16;
char* gPiece = nullptr;
size_t gPieceSize = 0;

// The piece's memory for a table of `size` bytes; false when there is none.
bool HavePiece(size_t size)
{
    const size_t wanted = std::clamp(size / kPiecesOfATable, kLeastPiece, kMostPiece);
    if (gPieceSize >= wanted && gPieceSize / 2 < wanted) {
        return true;  // a table a little smaller keeps its piece
    }
    delete[] gPiece;
    gPiece = new (std::nothrow) char[wanted];
    gPieceSize = gPiece == nullptr ? 0 : wanted;
    return gPiece != nullptr;
}

// The first place where the `count` bytes at `a` and `b` differ; `count`
// when they do not.
size_t FirstDifference(const char* a, const char* b, size_t count)
{
    if (std::memcmp(a, b, count) == 0) {
        return count;
    }
    constexpr size_t kBlock = 256;
    size_t at = 0;
    while (at + kBlock <= count && std::memcmp(a + at, b + at, kBlock) == 0) {
        at += kBlock;
    }
    while (a[at] == b[at]) {
        ++at;
    }
    return at;
}

// One past the last place where the `count` bytes at `a` and `b` differ; 0
// when they do not.
size_t EndOfDifferences(const char* a, const char* b, size_t count)
{
    if (std::memcmp(a, b, count) == 0) {
        return 0;
    }
    size_t end = count;
    while (a[end - 1] == b[end - 1]) {
        --end;
    }
    return end;
}

}  // namespace

TableContent ReadTableComparing(FileHandle table, ContentBuffer* buffer, size_t lastLength, size_t* length,
                                uint64_t* size, UnchangedBytes* unchanged)
{
    if (!PlatformGetFileSize(table, size)) {
        return TableContent::Unreadable;
    }
    if (*size > kMaxTableSize) {
        ReleaseContentBuffer(buffer);
        return TableContent::TooLarge;
    }
    // As ReadTableContent asks: one byte past the slack, room to grow by an
    // eighth. Memory that grows keeps the last table's bytes.
    const size_t told = static_cast<size_t>(*size);
    const size_t request = told + kReadSlack + 1;
    if (buffer->capacity < request) {
        size_t capacity = request + request / 8;
        char* grown = new (std::nothrow) char[capacity];
        if (grown == nullptr) {
            return TableContent::Unreadable;
        }
        if (lastLength > 0) {
            std::memcpy(grown, buffer->data, lastLength);
        }
        delete[] buffer->data;
        buffer->data = grown;
        buffer->capacity = capacity;
    }
    char* kept = buffer->data;
    if (!HavePiece(told)) {
        return TableContent::Unreadable;
    }
    const size_t pieceSize = gPieceSize;
    // From the start, piece by piece, as long as the bytes are the last
    // table's: a table unchanged is read so, and nothing is written.
    size_t offset = 0;
    for (;;) {
        const size_t want = std::min(pieceSize, request - offset);
        size_t got = 0;
        if (!PlatformReadFileAt(table, offset, gPiece, want, &got)) {
            return TableContent::Unreadable;
        }
        const size_t comparable = offset < lastLength ? std::min(got, lastLength - offset) : 0;
        const size_t same = FirstDifference(gPiece, kept + offset, comparable);
        if (same < got) {
            offset += same;
            break;
        }
        offset += got;
        if (got < want || offset == request) {
            // Every byte read was the last table's: the same table, or its start.
            *length = offset == request ? LengthToLastLineEnd(kept, offset) : offset;
            *unchanged = UnchangedBytes{*length, *length, 0};
            return TableContent::Read;
        }
    }
    // The first changed byte. From the end, back towards it, the bytes that
    // are the last table's as though the table had changed only before them:
    // what an edit above them leaves of the lines below.
    UnchangedBytes found;
    found.prefix = offset;
    found.shift = static_cast<int64_t>(told) - static_cast<int64_t>(lastLength);
    const size_t lastFrom = found.shift >= 0 ? found.prefix : found.prefix + static_cast<size_t>(-found.shift);
    const size_t lowest = found.shift >= 0 ? found.prefix + static_cast<size_t>(found.shift) : found.prefix;
    // Past the size told when the table grew while its start was compared.
    const size_t end = std::max(told, offset);
    size_t suffix = end;
    if (lastFrom < lastLength && lowest < end) {
        while (suffix > lowest) {
            const size_t from = std::max(lowest, suffix >= pieceSize ? suffix - pieceSize : 0);
            size_t got = 0;
            if (!PlatformReadFileAt(table, from, gPiece, suffix - from, &got)) {
                return TableContent::Unreadable;
            }
            if (got < suffix - from) {
                suffix = told;  // the table shrank meanwhile: no end is known
                break;
            }
            const size_t differences =
                EndOfDifferences(gPiece, kept + static_cast<size_t>(static_cast<int64_t>(from) - found.shift), got);
            if (differences > 0) {
                suffix = from + differences;
                break;
            }
            suffix = from;
        }
        // The unchanged end moved to its place, before the bytes in between
        // are read over the place it may have held.
        if (suffix < told) {
            std::memmove(kept + suffix, kept + static_cast<size_t>(static_cast<int64_t>(suffix) - found.shift),
                         told - suffix);
        }
    }
    found.suffix = suffix;
    // The changed bytes, read where they go, and whatever the table grew by
    // since its size was told.
    size_t got = 0;
    if (!PlatformReadFileAt(table, offset, kept + offset, suffix - offset, &got)) {
        return TableContent::Unreadable;
    }
    if (got < suffix - offset) {
        *length = offset + got;  // the table shrank meanwhile
        found.suffix = *length;
    } else {
        size_t grown = 0;
        if (end < request && !PlatformReadFileAt(table, end, kept + end, request - end, &grown)) {
            return TableContent::Unreadable;
        }
        *length = end + grown;
        if (grown > 0) {
            found.suffix = *length;  // bytes past the size told were compared with nothing
        }
        if (*length == request) {
            *length = LengthToLastLineEnd(kept, *length);
        }
    }
    found.prefix = std::min(found.prefix, *length);
    found.suffix = std::min(std::max(found.suffix, found.prefix), *length);
    *unchanged = found;
    return TableContent::Read;
}
