// The system's text in UTF-8, for what other programs read as Unicode: the
// JSON of the status and the labels of the metrics.
#pragma once

#include <cstddef>

// Each byte of the system's text takes at most this many bytes of UTF-8.
inline constexpr size_t kUtf8PerSystemByte = 3;

// Writes `length` bytes of text in the system's code page as UTF-8 into
// `utf8`, which holds at least kUtf8PerSystemByte * length + 1 bytes, and
// returns the bytes written (a NUL follows them). On Windows the text is in
// the ANSI code page and is converted through it; elsewhere the system's
// text is UTF-8 already and is copied as it is, invalid sequences and all,
// for the caller to make safe.
size_t PlatformSystemTextToUtf8(const char* text, size_t length, char* utf8);
