// The machine's own name, by which its administrators know it.
#pragma once

#include <cstddef>

// The machine's name: natively its host name, on Windows its DNS host name
// (the physical one, which a cluster's nodes do not share). False, with an
// empty buffer, when the system cannot say or the name does not fit in
// `size` bytes with its NUL.
bool PlatformMachineName(char* buffer, size_t size);
