#!/usr/bin/env bash
# The daylight-saving rule natively, in a real zone (Europe/Berlin) read by
# the C library, across both nights of 2026 on a clock that libfaketime
# moves: on March 29 the clocks go forward from 02:00 CET to 03:00 CEST, on
# October 25 back from 03:00 CEST to 02:00 CET. Then a time service's step
# of 1.5 s back just after a minute, which runs no minute twice.
#   daylight_saving_test.sh native PROGRAM
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"
log=$scratch/VeskNT.log
printf '#!/bin/sh\necho "$1" >>"%s/ran"\n' "$scratch" >"$scratch/record.sh"
chmod +x "$scratch/record.sh"

# run_at UTC_SECONDS SECONDS ZONE TABLE: the scheduler with the clock moved to
# that instant, for that many seconds, then stopped.
run_at() {
    rm -f "$scratch/ran" "$log"
    printf '%s' "$4" >"$scratch/VeskNT.tab"
    printf '%+d\n' "$(( $1 - $(date +%s) ))" >"$scratch/offset"
    (cd "$program_dir" && exec env TZ="$3" LD_PRELOAD="$faketime_library" FAKETIME_TIMESTAMP_FILE="$scratch/offset" \
        FAKETIME_CACHE_DURATION=1 FAKETIME_DONT_FAKE_MONOTONIC=1 "$copy" -debug) >/dev/null 2>&1 &
    program_pid=$!
    background_pids+=("$program_pid")
    sleep "$2"
    kill -INT "$program_pid"
    wait "$program_pid"
}
ran() { grep -qx "$1" "$scratch/ran" 2>/dev/null; }
ran_times() { [ "$(grep -cx "$1" "$scratch/ran" 2>/dev/null)" -eq "$2" ]; }
logged() { grep -q "$1" "$log"; }

# 2026-03-29 00:59:50 UTC is 01:59:50 CET; ten seconds on, 03:00 CEST.
run_at 1774745990 16 Europe/Berlin "$(printf '%s\n' \
    "30 2 * * \"$scratch/record.sh fixed\"" \
    "30 * * * \"$scratch/record.sh any-hour\"" \
    "0 3 * * \"$scratch/record.sh three\"")"
check "spring: the line of fixed hours due at 02:30 runs at the jump" ran fixed
check "and the log says it stands for 02:30" logged '29.03.2026 03:00:00 Task ".*fixed" runs now in place of 02:30'
check "the line of any hour does not catch up" bash -c "! grep -qx any-hour '$scratch/ran'"
check "the line of 03:00 runs too" ran three

# 2026-10-25 00:59:50 UTC is 02:59:50 CEST; ten seconds on, 02:00 CET again.
run_at 1792889990 16 Europe/Berlin "$(printf '%s\n' \
    "0 2 * * \"$scratch/record.sh fixed\"" \
    "0 * * * \"$scratch/record.sh any-hour\"")"
check "autumn: the line of fixed hours is passed over in the second pass" bash -c "! grep -qx fixed '$scratch/ran'"
check "and the log says why" logged '25.10.2026 02:00:00 Task ".*fixed" not started: its hours are fixed, and 02:00 came once already'
check "the line of any hour runs in the second pass" ran_times any-hour 1

# A step of 1.5 s back at 10:15:00.3 UTC: neither 10:14 nor 10:15 runs again.
start=1797934495  # 2026-12-22 10:14:55 UTC
rm -f "$scratch/ran" "$log"
printf '%s\n' "14 * * * \"$scratch/record.sh m14\"" "15 * * * \"$scratch/record.sh m15\"" >"$scratch/VeskNT.tab"
base=$(( start - $(date +%s) ))
printf '%+d\n' "$base" >"$scratch/offset"
(cd "$program_dir" && exec env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME_TIMESTAMP_FILE="$scratch/offset" \
    FAKETIME_CACHE_DURATION=1 FAKETIME_DONT_FAKE_MONOTONIC=1 "$copy" -debug) >/dev/null 2>&1 &
program_pid=$!
background_pids+=("$program_pid")
check "the minute of 10:15 runs" await_file "$scratch/ran" 15
sleep 0.3
awk -v base="$base" 'BEGIN { printf "%+.1f\n", base - 1.5 }' >"$scratch/offset"
sleep 4
kill -INT "$program_pid"
wait "$program_pid"
check "once, after the clock was set back across the minute" ran_times m15 1
check "and the minute before does not run again" bash -c "! grep -qx m14 '$scratch/ran'"

finish
