// The reading of a settings text by the rules of the Windows profile reader,
// for platforms that lack one: section and key names without regard to case,
// blanks and tabs around names and values trimmed, one pair of enclosing
// quotes (" or ') removed, the first of duplicate keys and the first of
// duplicate sections found, a key without '=' not found.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the value of `key` in `section` of `text` into `buffer`, cut to
// size - 1 characters, or the default when there is no such key. Returns the
// number of characters copied.
uint32_t ReadProfileString(const char* text, size_t length, const char* section, const char* key,
                           const char* defaultValue, char* buffer, uint32_t size);

// The value of `key` as the text holds it, enclosing quotes kept; "" when
// there is none. A null `section` reads the lines before any section header.
uint32_t ReadProfileRawString(const char* text, size_t length, const char* section, const char* key, char* buffer,
                              uint32_t size);

// The names of the keys of `section` in their order, each ended by a NUL and
// the list by one more, cut to the whole names that fit. Returns the
// characters placed without the final NUL.
uint32_t ReadProfileKeyNames(const char* text, size_t length, const char* section, char* buffer, uint32_t size);
