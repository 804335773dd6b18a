// What one read of a job's output pipe on Windows means, decided apart from
// the read so that every build tests it as a table: Wine drops a writer's
// zero-byte WriteFile, so no reader under Wine ever sees the zero-byte read
// that such a write gives on Windows.
#pragma once

#include <cstdint>

// The codes of ReadFile's failures that the decision tells apart, as
// Windows gives them.
inline constexpr uint32_t kPipeBrokenCode = 109;    // ERROR_BROKEN_PIPE: every writer has closed its end
inline constexpr uint32_t kPipeMoreDataCode = 234;  // ERROR_MORE_DATA: part of a longer message was read

enum class PipeRead : uint8_t {
    Bytes,    // bytes to keep
    Nothing,  // a read of no bytes: a writer wrote nothing, and the pipe is still open; read on
    Ended,    // every writer has closed its end, or the pipe can be read no more
};

// `succeeded` is ReadFile's result, `got` the bytes it read and `error` the
// code the system gave for a failed read.
PipeRead JudgePipeRead(bool succeeded, uint32_t got, uint32_t error);
