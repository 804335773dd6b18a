// The table's text as the scheduler reads it: bytes in the system's code
// page (platform/text.h). A table with a byte-order mark, UTF-8 or UTF-16 in
// either byte order (as Windows PowerShell's `>` and Out-File write UTF-16
// LE), is put into the code page line by line before it is read; a table
// without one is read byte for byte, as ever, and never copied. The marks
// are those that tell a settings file's encoding to the profile reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scheduler/table_scan.h"

enum class TableEncoding { Ansi, Utf8, Utf16LittleEndian, Utf16BigEndian };
// By the byte-order mark at the start of `content`; Ansi without one.
TableEncoding TableEncodingOf(const char* content, size_t length);
// The length of `content` up to and with its last line end, in its
// encoding (a UTF-16 CR or LF is a unit, never a byte of one); with no line
// end at all, only its byte-order mark.
size_t LengthToLastLineEnd(const char* content, size_t length);

// A table put into the code page, with the memory of its text kept from one
// conversion to the next.
struct ConvertedTable {
    ContentBuffer text;
    size_t length = 0;
    // The lines that cannot be written exactly in the code page, by their
    // numbers as the check counts them (a CR LF one line end), in order;
    // comments are not among them.
    std::vector<uint32_t> unconverted;
    // Of those lines' numbers and bytes: the same while they are the same.
    uint64_t digest = 0;
};

// Puts `content`, written in `encoding` (not Ansi) with its mark, into the
// code page. Every CR and LF stays as it is, so that every line keeps its
// number. A line that cannot be written exactly (a character the code page
// lacks, or bytes that are no text of the encoding: a surrogate without its
// pair, a malformed UTF-8 sequence, a last odd byte) is left empty (a blank
// after a CR of its own, which an LF would join), so that nothing of it
// starts; a comment (its first character beyond the
// separators of time fields is # or ;) stays a comment, with the code
// page's default character for what it lacks. False when the memory cannot
// be had.
bool ConvertTableText(const char* content, size_t length, TableEncoding encoding, ConvertedTable* table);
void ReleaseConvertedTable(ConvertedTable* table);

// The text of a table read whole into `content`, as the scan reads it: the
// content itself without a byte-order mark, else the content put into the
// code page in `converted` (whose lines that cannot be written there are
// empty or a blank, and so no entry); `*length` becomes the text's. Null
// when the memory for that cannot be had.
const char* TableTextOf(const char* content, size_t* length, ConvertedTable* converted);

// The open table `table` read whole into `content` (ReadTableContent) and
// its text had as the scan reads it (TableTextOf), into `*text` and
// `*length`. TooLarge gives the table's size in `*size`; Unreadable comes of
// a read that failed (PlatformLastError tells why) or of memory for the text
// that could not be had. The caller releases both buffers.
TableContent ReadTableText(FileHandle table, ContentBuffer* content, ConvertedTable* converted, const char** text,
                           size_t* length, uint64_t* size);

// How the check names an encoding with a mark: "UTF-16 LE", "UTF-16 BE",
// "UTF-8".
const char* EncodingName(TableEncoding encoding);
