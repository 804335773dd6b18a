// The text of a settings file, decoded as the Windows profile reader decodes it.
#pragma once

#include <cstddef>

// A settings file's bytes as the Windows profile reader takes them: after a
// UTF-8 byte-order mark the text that follows it; UTF-16 with its mark, in
// either byte order, turned into UTF-8; anything else byte for byte. Returns
// the length of the text placed in `text`, which needs room for
// DecodedProfileTextSize(length) bytes.
size_t DecodedProfileTextSize(size_t length);
size_t DecodeProfileText(const char* raw, size_t length, char* text);
