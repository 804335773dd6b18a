// What a read of a job's output pipe on Windows means, as a table: on every
// build, since Wine drops zero-byte writes and so never shows the reader a
// zero-byte read (Windows passes one on for each zero-byte WriteFile, and
// a reader that took it for the end would leave the job blocked once the
// pipe filled).
#include "platform/capture/pipe_read.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PipeReadTest, OnlyAFailedReadEndsTheOutputAndAZeroByteReadIsReadOn)
{
    struct Case {
        const char* name;
        bool succeeded;
        uint32_t got;
        uint32_t error;
        PipeRead meant;
    };
    const std::vector<Case> cases = {
        {"bytes", true, 4096, 0, PipeRead::Bytes},
        {"one byte", true, 1, 0, PipeRead::Bytes},
        {"a writer's zero-byte write", true, 0, 0, PipeRead::Nothing},
        {"every writer has closed its end", false, 0, kPipeBrokenCode, PipeRead::Ended},
        {"part of a longer message", false, 512, kPipeMoreDataCode, PipeRead::Bytes},
        {"a failure that read nothing", false, 0, kPipeMoreDataCode, PipeRead::Ended},
        {"the handle is no longer valid", false, 0, 6, PipeRead::Ended},
        {"the read was cancelled", false, 0, 995, PipeRead::Ended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgePipeRead(c.succeeded, c.got, c.error), c.meant);
    }
}

}  // namespace
