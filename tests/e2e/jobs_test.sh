#!/usr/bin/env bash
# Watched jobs end to end, two schedulers side by side in directories of
# their own:
#   A, with LogEnd=1 and TimeoutMinutes=1, runs a startup list of a job that
#     exits with 3, one that crashes, and one that starts a grandchild and
#     hangs until its time limit ends it and the grandchild with it;
#   B, with Overlap=skip and LogEnd=1, starts at a minute a job of 65 s,
#     which is still running at the next minute and is not started again.
#   jobs_test.sh native|wine PROGRAM
# Natively B's clock is moved to two seconds before a minute with
# libfaketime; under Wine it waits for the next real minute.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

bin=${VESK_TEST_BIN:?the directory of the test programs}
if [ "$runner" = wine ]; then
    cp "$bin/job_child.exe" "$scratch/"
    job_child=$(program_path job_child.exe)
    exit_3='cmd /c exit 3'
    crash_end='ended with exit code 3221225477 \(0xC0000005\)'
    limit_end='ended with exit code 1460'
else
    cp "$bin/job_child" "$scratch/"
    job_child=$(program_path job_child)
    exit_3='sh -c "exit 3"'
    crash_end='was ended by signal 11 \(SIGSEGV\)'
    limit_end='was ended by signal 15 \(SIGTERM\)'
fi
tree="$job_child tree $(program_path tree)"
long="$job_child exit 0 65000"

printf '[Startup]\r\nRun0=%s\r\nRun1=%s crash\r\nRun2=%s\r\n[Jobs]\r\nLogEnd=1\r\nTimeoutMinutes=1\r\n' \
    "$exit_3" "$job_child" "$tree" >"$scratch/VeskNT.ini"
: >"$scratch/VeskNT.tab"

mkdir -p "$scratch/b"
cp "$copy" "$scratch/b/"
printf '* * * * "%s"\r\n' "$long" >"$scratch/b/VeskNT.tab"
printf '[Jobs]\r\nOverlap=skip\r\nLogEnd=1\r\n' >"$scratch/b/VeskNT.ini"

start_program -debug >"$scratch/a.out" 2>&1
a_pid=$program_pid
if [ "$runner" = native ]; then
    now=$(date +%s)
    export FAKETIME="+$(( (60 - now % 60 + 58) % 60 ))"
    export LD_PRELOAD=$faketime_library
fi
program_dir_a=$program_dir
program_dir=$scratch/b copy=$scratch/b/$(basename "$copy") start_program -debug >"$scratch/b.out" 2>&1
b_pid=$program_pid
program_dir=$program_dir_a
unset LD_PRELOAD FAKETIME

log_a=$scratch/VeskNT.log
log_b=$scratch/b/VeskNT.log
stamp='[0-9][0-9]\.[0-9][0-9]\.20[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] '
seconds='after [0-9]+\.[0-9]{3} s\.'
await_line() {  # await_line LOG REGEX SECONDS
    local tries=$(( $3 * 10 ))
    until tr -d '\r' <"$1" 2>/dev/null | grep -qE "^$stamp$2\$"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || { echo "not in $1:"; cat "$1" 2>/dev/null; return 1; }
        sleep 0.1
    done
}
escaped() { printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g'; }

check "an exit code is logged when its job ends" \
    await_line "$log_a" "Task \"$(escaped "$exit_3")\" ended with exit code 3 $seconds" 20
check "a crash is logged with the system's own code" \
    await_line "$log_a" "Task \"$(escaped "$job_child") crash\" $crash_end $seconds" 20
check "the job of the tree and its grandchild run" await_file "$scratch/tree.grandchild.beat" 20

check "the job that overlaps its next minute is started" \
    await_line "$log_b" "Try to run task \"$(escaped "$long")\" - success\." 75
check "at the next minute it is not started again" \
    await_line "$log_b" "Task \"$(escaped "$long")\" not started: still running since [0-9.]{10} [0-9:]{6}00\." 70

check "the hanging job is ended at its time limit" \
    await_line "$log_a" "Task \"$(escaped "$tree")\" ran for 1 min and is being ended\." 70
check "and its end follows" await_line "$log_a" "Task \"$(escaped "$tree")\" $limit_end after 6[0-9]\.[0-9]{3} s\." 15
check "the end line comes right after the time limit's" \
    grep -A1 'ran for 1 min' "$log_a" | tail -n 1 | grep -qE "$limit_end"
beat=$(cat "$scratch/tree.grandchild.beat" 2>/dev/null)
sleep 1
check "the grandchild was ended with its job" test "$(cat "$scratch/tree.grandchild.beat" 2>/dev/null)" = "$beat"

check "the overlapping job's end is logged" \
    await_line "$log_b" "Task \"$(escaped "$long")\" ended with exit code 0 after 6[5-9]\.[0-9]{3} s\." 20

for pid in $a_pid $b_pid; do
    kill -INT "$pid"
    wait "$pid"
done
check "at the stop no job of A runs on" grep -q '0 tasks still running\.'$'\r$' "$log_a"
check "nor of B" grep -q '0 tasks still running\.'$'\r$' "$log_b"
check "A's log: start, three launches, two ends, the limit, its end, the count, the stop" \
    test "$(wc -l <"$log_a")" -eq 10
check "B's log: start, a launch, a skip, the end, the count, the stop" test "$(wc -l <"$log_b")" -eq 6
tr -d '\r' <"$log_a"
tr -d '\r' <"$log_b"

finish
