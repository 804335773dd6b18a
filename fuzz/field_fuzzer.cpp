// ParseField and FieldMatches on any text of up to 255 bytes: a valid text
// has at most 128 ranges and a step of at least 1, and matches exactly the
// values that lie in a range and are multiples of the step; an invalid one
// is invalid for every value. Nothing is logged.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scheduler/field_expression.h"
#include "scheduler/scheduler_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFieldTextLength) {
        return 0;
    }
    StartCleanInput();
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));

    FieldRange ranges[kMaxFieldRanges];
    int count = -1;
    int32_t step = 1;
    bool valid = ParseField(text.c_str(), ranges, &count, &step);
    if (valid) {
        FUZZ_CHECK(count >= 0 && count <= 128);  // a text of 255 characters holds at most 128
        FUZZ_CHECK(step >= 1);
    }

    const int32_t values[] = {0, 1, 2, 5, 7, 15, 23, 30, 31, 59, 60, 65535, 65536, INT32_MAX};
    for (int32_t value : values) {
        bool expected = false;
        for (int i = 0; valid && i < count && !expected; ++i) {
            const FieldRange& r = ranges[i];
            expected = r.low <= r.high ? (value >= r.low && value <= r.high) : (value >= r.low || value <= r.high);
        }
        expected = expected && value % step == 0;
        FieldMatch match = FieldMatches(text.c_str(), value);
        FUZZ_CHECK(valid ? match == (expected ? FieldMatch::Match : FieldMatch::NoMatch)
                         : match == FieldMatch::Invalid);
    }
    FUZZ_CHECK(fake::FileContent(kFuzzLog).empty());  // matching writes nothing
    return 0;
}
