#!/usr/bin/env bash
# Descriptors natively, under a low limit (soft 64, hard 256): the scheduler
# raises its own to the hard one and gives its jobs the one it was started
# with; a flood of jobs that each leave a process behind holding the job's
# output pipe (31 from the startup list, then 100 at a minute, two seconds
# later on a clock moved by libfaketime) never takes the descriptors that the
# log needs: past the bound the oldest leftover's output is let go with a
# line and a note, every job still starts and every line of the log is whole.
#   descriptor_limit_test.sh native PROGRAM
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

soft=64
hard=256
table_jobs=100
startup_jobs=31
all_jobs=$((table_jobs + startup_jobs))
if ! (ulimit -S -n $soft && ulimit -H -n $hard) 2>/dev/null; then
    echo "skipped: the descriptor limits cannot be set to soft $soft, hard $hard here"
    exit 77
fi

# Each leftover is killed by its process id, whatever becomes of the test.
leftovers=$scratch/leftovers
kill_leftovers() {
    [ -e "$leftovers" ] && xargs -r kill -KILL <"$leftovers" 2>/dev/null
    cleanup
}
trap kill_leftovers EXIT

printf '#!/bin/sh\necho "soft $(ulimit -Sn) hard $(ulimit -Hn)"\n' >"$scratch/limits.sh"
printf '#!/bin/sh\necho x\nsleep 300 &\necho $! >>"%s"\n' "$leftovers" >"$scratch/leave.sh"
chmod +x "$scratch/limits.sh" "$scratch/leave.sh"
{
    printf '[Startup]\nRun0=%s\n' "$scratch/limits.sh"
    for n in $(seq 1 $startup_jobs); do printf 'Run%d=%s\n' "$n" "$scratch/leave.sh"; done
    printf '[Jobs]\nLogEnd=1\nOutput=out\nOutputKeep=1000\n'
} >"$program_dir/VeskNT.ini"
for n in $(seq 1 $table_jobs); do printf '* * * * "%s"\n' "$scratch/leave.sh"; done >"$program_dir/VeskNT.tab"

now=$(date +%s)
(cd "$program_dir" && ulimit -S -n $soft && ulimit -H -n $hard &&
    FAKETIME="+$(( (60 - now % 60 + 58) % 60 ))" LD_PRELOAD=$faketime_library exec "$copy" -debug) \
    >"$scratch/console.txt" 2>&1 &
program_pid=$!
background_pids+=("$program_pid")

log=$program_dir/VeskNT.log
count_of() { tr -d '\r' <"$log" 2>/dev/null | grep -cE "$1"; }
await_count() {  # await_count REGEX COUNT SECONDS
    local tries=$(( $3 * 10 ))
    until [ "$(count_of "$1")" -ge "$2" ] || [ $tries -eq 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    [ "$(count_of "$1")" -ge "$2" ]
}
leave=$(printf '%s' "$scratch/leave.sh" | sed 's/[][\\.*^$()+?{}|/]/\\&/g')
check "every job is started and ends" await_count "^.{20}Task \"$leave\" ended with exit code 0 " $all_jobs 90
tries=100
until [ "$(wc -l <"$leftovers" 2>/dev/null)" -ge $all_jobs ] || [ $tries -eq 0 ]; do sleep 0.1; tries=$((tries - 1)); done
check "... and leaves its process behind" test "$(wc -l <"$leftovers")" -eq $all_jobs

check "the scheduler runs with the hard limit" \
    grep -qE "^Max open files +$hard +$hard +files" "/proc/$program_pid/limits"
limits_file=$(ls "$program_dir/out" | grep -E -- '-Run0\.txt$')
check "its jobs with the limit it was started with" \
    test "$(tr -d '\r' <"$program_dir/out/$limits_file")" = "soft $soft hard $hard"
open_now=$(ls "/proc/$program_pid/fd" | wc -l)
check "a hundred descriptors stay free below the limit ($open_now open)" test "$open_now" -le $((hard - 100))

kill -INT "$program_pid"
wait "$program_pid"

lines=$(tr -d '\r' <"$log")
stamp='[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} '
check "every line of the log begins with its timestamp" test -z "$(grep -vE "^$stamp" <<<"$lines")"
check "and holds no second one" test -z "$(grep -E ".$stamp" <<<"$lines")"
check "every launch report is whole" \
    test "$(grep -cE "^${stamp}Try to run task \"[^\"]+\" - success\.$" <<<"$lines")" -eq $((all_jobs + 1))
released="^${stamp}Task \"$leave\" has ended, but what it left running still holds its output open: to keep"
released+=" descriptors free, its output is no longer kept in \"$(printf '%s' "$program_dir/out/" |
    sed 's/[][\\.*^$()+?{}|/]/\\&/g')[0-9]{8}-[0-9]{4}-(Run[0-9]+|line[0-9]+)\.txt\"\.$"
check "a leftover's output let go is said in the log" grep -qE "$released" <<<"$lines"
first_released=$(grep -E "$released" <<<"$lines" | head -n 1 | sed -E 's/.* is no longer kept in "(.*)"\.$/\1/')
note='[VeskNT: output no longer kept: the job had ended, and what it left running still held its output open while the scheduler ran short of descriptors]'
check "and its file ends with the note" test "$(tr -d '\r' <"$first_released" 2>/dev/null)" = "$(printf 'x\n\n%s' "$note")"
check "the oldest goes first: the startup list's first leftover" test "${first_released##*-}" = Run1.txt
[ $failures -eq 0 ] || { echo "--- the end of the log"; tail -n 40 <<<"$lines"; }
finish
