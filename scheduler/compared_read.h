// The table read anew into the memory that holds the last table read, piece
// by piece, each piece compared with the bytes it replaces: the one copy of
// the table's bytes that the scheduler keeps is also what tells which lines
// are those of the last minute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "scheduler/table_scan.h"

// Where the content just read holds the bytes of the content it replaced.
// Before `prefix` the bytes are the last content's, at the same places. From
// `suffix` to the end each byte at `p` is the last content's byte at
// `p - shift`, where `shift` is how much the table grew (or shrank, below
// zero); `suffix` is the content's length when no such end is known. Every
// byte of both parts was compared: nothing here is a guess.
struct UnchangedBytes {
    size_t prefix = 0;
    size_t suffix = 0;
    int64_t shift = 0;
};

// ReadTableContent for a `buffer` that holds the `lastLength` bytes of the
// last table read: the same content and outcomes, read in pieces from the
// open table, and what of it is unchanged in `*unchanged`. A content the
// same as the last one is not written at all. The buffer's bytes after a
// read that failed are no table's: what was kept of them must be dropped.
TableContent ReadTableComparing(FileHandle table, ContentBuffer* buffer, size_t lastLength, size_t* length,
                                uint64_t* size, UnchangedBytes* unchanged);
