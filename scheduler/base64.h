// Base64 as RFC 4648 gives it: the standard alphabet, padded with "=" to a
// multiple of four characters. etcd's JSON gateway carries every key and
// value so.
#pragma once

#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view bytes);
// False for a text that is not base64: a length that is not a multiple of
// four, a character outside the alphabet (a line break or a blank too), or
// padding anywhere but in the last one or two places. Bits of the last
// character beyond the last byte are passed over, as the gateway's own
// decoder does.
bool DecodeBase64(std::string_view text, std::string* bytes);
