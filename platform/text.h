// Text in the system's code page, the one every byte that the scheduler
// reads of its table and hands to the system is in: the ANSI code page on
// Windows, UTF-8 natively. A table written in Unicode is put into it, a
// piece at a time, before a byte of it is read.
#pragma once

#include <cstddef>

// The most UTF-16 units written at once.
inline constexpr size_t kCodePagePieceUnits = 256;
// The most bytes that one UTF-16 unit takes in the system's code page (three
// in UTF-8, two in the double-byte ANSI code pages).
inline constexpr size_t kMaxCodePageBytesPerUnit = 3;

// Writes `count` UTF-16 units (at most kCodePagePieceUnits, every surrogate
// in a pair) in the system's code page at `out`, which has room for
// kMaxCodePageBytesPerUnit bytes a unit. A character that the code page
// lacks becomes its default character, never one that only looks like it
// (no "best fit": a Cyrillic letter is not written as a Latin one). Returns
// the bytes written; `*exact` is false when a character was not written as
// itself.
size_t PlatformWriteInCodePage(const char16_t* units, size_t count, char* out, bool* exact);

// The code page, as the log and the check name it: "the ANSI code page
// 1252" on Windows, "UTF-8" natively.
const char* PlatformCodePageName();
