#!/usr/bin/env bash
# A job's process id handed out again right after the job has ended at its
# gentle end: the forced end must not reach the process that has it now.
# In a pid namespace of its own, where the next pid can be chosen, so that
# the reuse happens every time; skipped (77) where none can be had (not
# root, no unshare).
#   reused_pid_test.sh REUSED_PID JOB_CHILD      the programs of tests/platform
set -uo pipefail
driver=${1:?the program reused_pid}
job_child=${2:?the program job_child}

if [ "$(id -u)" -ne 0 ] || ! unshare --pid --fork --mount-proc true 2>/dev/null; then
    echo "skipped: no pid namespace of its own can be had here"
    exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-e2e.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Every process of the namespace ends with its first one.
unshare --pid --fork --mount-proc "$driver" "$job_child" "$scratch"
