#!/usr/bin/env bash
# Job events natively: in the console with section Jobs' Events=1, a start
# that fails and a job that exits with 3 each send one warning to the system
# log, facility daemon, under the program's name and pid; a job that ends
# well sends none. The system logger is a stand-in that listens on /dev/log
# in a mount namespace of the test's own, so that no real log is written;
# skipped (77) where none can be had (not root, no unshare).
#   system_log_test.sh native PROGRAM     (VESK_TEST_BIN: where log_listener is)
set -uo pipefail
if [ -z "${VESK_OWN_DEV:-}" ]; then
    if [ "$(id -u)" -ne 0 ] || ! unshare --mount --propagation private true 2>/dev/null; then
        echo "skipped: no mount namespace of its own can be had here"
        exit 77
    fi
    # A /dev of its own, with the few devices that the program and its jobs open.
    exec unshare --mount --propagation private env VESK_OWN_DEV=1 bash -c '
        mount -t tmpfs -o mode=755 none /dev &&
        mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 && mknod -m 666 /dev/urandom c 1 9 &&
        exec bash "$0" "$@"' "$0" "$@"
fi
source "$(dirname "$0")/e2e_lib.sh" "$@"
listener=${VESK_TEST_BIN:?the test programs\x27 directory}/log_listener
received=$scratch/received

"$listener" /dev/log "$received" &
background_pids+=("$!")
await_file /dev/log 5 || { echo "the stand-in logger did not start"; exit 1; }

printf '[Startup]\r\nRun0=%s\r\nRun1=sh -c "exit 3"\r\nRun2=true\r\n[Jobs]\r\nEvents=1\r\n' \
    "$scratch/no/such/program" >"$program_dir/VeskNT.ini"
: >"$program_dir/VeskNT.tab"
start_program -debug >"$scratch/out" 2>&1

tries=100
until [ "$(wc -l <"$received" 2>/dev/null || echo 0)" -ge 2 ] || [ $tries -eq 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
done
sleep 0.5  # time for a line that should not come
kill -INT "$program_pid"
wait "$program_pid"
status=$?

# <28> is daemon (3) * 8 + warning (4).
head='^<28>[A-Z][a-z][a-z] [ 0-9][0-9] [0-9:]{8} VeskNT\['"$program_pid"'\]: '
check "two warnings, one a job" test "$(wc -l <"$received")" -eq 2
check "a start that fails, with the system's reason" \
    grep -qE "${head}Task \"$scratch/no/such/program\" could not be started: No such file or directory \(errno 2\)\$" "$received"
check "a job that fails, with its exit code and run time" \
    grep -qE "${head}Task \"sh -c \"exit 3\"\" failed: it ended with exit code 3 after [0-9]+\.[0-9]{3} s\.\$" "$received"
check "and the console run ends well" test "$status" -eq 0
[ $failures -eq 0 ] || { echo "--- received"; cat "$received"; }
finish
