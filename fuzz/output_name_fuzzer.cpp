// ParseOutputFileName on any text of up to 63 bytes: a text it takes is
// exactly the name MakeOutputFileName makes of the parts it read, no longer
// than the longest name, so that the capture never counts or removes a file
// whose name the scheduler could not have made.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 63) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));

    OutputFileName parts;
    if (!ParseOutputFileName(text.c_str(), &parts)) {
        return 0;
    }
    char made[64];
    FUZZ_CHECK(MakeOutputFileName(parts, made, sizeof made));
    FUZZ_CHECK(text == made);
    char longest[64];
    FUZZ_CHECK(MakeOutputFileName(kLongestOutputFileName, longest, sizeof longest));
    FUZZ_CHECK(std::strlen(made) <= std::strlen(longest));
    FUZZ_CHECK(parts.copy >= kOutputFirstCopy && parts.copy <= kOutputLastCopy);
    return 0;
}
