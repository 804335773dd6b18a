#include "platform/capture/pipe_read.h"

// A read that succeeds with no bytes is a writer's zero-byte write, which a
// pipe passes on as a read of its own; it says nothing of the pipe's end.
// A read that fails with ERROR_MORE_DATA has read bytes of a message longer
// than the buffer, whose rest the next read gives (a pipe in message mode;
// the capture's are in byte mode, where it does not occur). Any other
// failure ends the output: ERROR_BROKEN_PIPE once every writer has closed
// its end, and any other code a pipe that cannot be read again.
PipeRead JudgePipeRead(bool succeeded, uint32_t got, uint32_t error)
{
    if (succeeded) {
        return got > 0 ? PipeRead::Bytes : PipeRead::Nothing;
    }
    return error == kPipeMoreDataCode && got > 0 ? PipeRead::Bytes : PipeRead::Ended;
}
