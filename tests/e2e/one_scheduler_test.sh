#!/usr/bin/env bash
# One scheduler per program directory, and runs that cannot begin: a second
# run beside the first (under Wine by another spelling of the same path,
# another drive letter and a \\?\unix\ path) starts nothing, writes nothing
# to the log and says why; the lock goes with the process that held it, not
# with the jobs it started, and no other account can hold it; a program
# directory too long for the paths of its files starts nothing either.
#   one_scheduler_test.sh native|wine PROGRAM     (VESK_TEST_BIN: where test_child is)
set -uo pipefail
test_bin=${VESK_TEST_BIN:?the test programs\' directory}
source "$(dirname "$0")/e2e_lib.sh" "$@"
log=$scratch/VeskNT.log

if [ "$runner" = wine ]; then
    child="$(printf 'Z:%s' "$test_bin/test_child.exe" | tr / '\\')"
    # The same program by a path in other letters: the same directory.
    other_spelling=$(program_path VeskNT.exe | tr a-z A-Z)
    other_directory=$(program_path '' | tr a-z A-Z)
    run_other() { (cd "$scratch" && exec wine "$other_spelling" "$@"); }
else
    child=$test_bin/test_child
    ln -s "$scratch" "$scratch.link"  # another path to the same directory
    other_directory=$scratch/  # the program's own path has no links in it
    run_other() { (cd "$scratch" && exec "$scratch.link/VeskNT" "$@"); }
fi
await_count() {  # await_count FILE REGEX COUNT SECONDS
    local tries=$(( $4 * 10 ))
    until [ "$(grep -c -- "$2" "$1" 2>/dev/null)" = "$3" ] || [ $tries -eq 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
    [ "$(grep -c -- "$2" "$1" 2>/dev/null)" = "$3" ]
}
# A job that outlives the scheduler that started it.
printf '[Startup]\r\nRun0=%s %s 8000 late\r\n' "$child" "$(program_path late.txt)" >"$scratch/VeskNT.ini"
printf '' >"$scratch/VeskNT.tab"

start_program -debug >/dev/null 2>&1
first=$program_pid
check "the first run starts its job" await_count "$log" 'late" - success' 1 15
cp "$log" "$scratch/log.before"

run_other -debug >"$scratch/second.txt" 2>&1
status=$?
check "a second run from the same directory ends with a non-zero status" test $status -ne 0
expected=$(console_text "Debugging Vesk Schedule Service.
Another scheduler runs from $other_directory, so this one does not start.
"; printf x)
check "and says that another scheduler runs from the directory" same_file_content "$scratch/second.txt" "${expected%x}"
check "and writes nothing to the log" cmp -s "$log" "$scratch/log.before"
check "the first run goes on" kill -0 "$first"

# The lock is the file's, not a name's: other names of the same folder find it.
if [ "$runner" = wine ]; then
    drive=$WINEPREFIX/dosdevices/v:
    ln -sfn "$scratch" "$drive"
    (cd "$scratch" && exec wine 'V:\VeskNT.exe' -debug) >"$scratch/other.txt" 2>&1
    status=$?
    check "a run from another drive letter of the folder ends with a non-zero status" test $status -ne 0
    check "and says that another scheduler runs from it" grep -q '^Another scheduler runs from V:\\, so' "$scratch/other.txt"
    # Started by a \\?\unix\ path, a program is told a module name of
    # "unix\tmp\...": it finds neither its files nor its lock, and starts nothing.
    (cd "$scratch" && exec wine "\\\\?\\unix$(printf '%s' "$scratch/VeskNT.exe" | tr / '\\')" -debug) \
        >"$scratch/other.txt" 2>&1
    check "a run by a \\\\?\\unix\\ path ends with a non-zero status" test $? -ne 0
    check "and says that it does not start" grep -q 'so this one does not start' "$scratch/other.txt"
    rm -f "$drive"
    check "and writes nothing to the log" cmp -s "$log" "$scratch/log.before"
fi

# Another account can hold nothing that keeps the scheduler out: not the
# folder, and not the lock file, which it may not open.
if [ "$runner" = native ] && [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
    chmod 755 "$scratch"
    check "the lock file is the scheduler's alone" test "$(stat -c %a "$scratch/VeskNT.lock")" = 600
    as_nobody sh -c "exec 9<'$scratch/VeskNT.lock'" 2>/dev/null
    check "another account cannot open it to hold it" test $? -ne 0
    as_nobody flock -n "$scratch" -c 'sleep 20' &
    holder=$!
    background_pids+=("$holder")
    sleep 0.5
fi

# The lock ends with its process; the job it started keeps running.
kill -KILL "$first"
wait "$first" 2>/dev/null
rm -f "$scratch/VeskNT.ini"
start_program -debug >/dev/null 2>&1
check "after the first has died a new run begins" await_count "$log" 'has being started' 2 15
[ -n "${holder:-}" ] && check "while another account holds the folder" kill -0 "$holder"
check "while the job of the first still runs" test ! -e "$scratch/late.txt"
kill -INT "$program_pid"
wait "$program_pid"
check "and it stops as usual" grep -q "has beeing stopped" <(tail -1 "$log")

# A program directory whose files' paths would not fit, run from an empty
# current directory.
long_dir=$scratch/$(printf 'd%.0s' $(seq 1 240))/$(printf 'e%.0s' $(seq 1 240))
mkdir -p "$long_dir" "$scratch/cwd"
if [ "$runner" = wine ]; then long_copy=$long_dir/VeskNT.exe; else long_copy=$long_dir/VeskNT; fi
cp "$copy" "$long_copy"
printf '[Startup]\r\nRun0=%s %s 0 ran\r\n' "$child" "$(program_path long-ran.txt)" >"$long_dir/VeskNT.ini"
if [ "$runner" = wine ]; then
    (cd "$scratch/cwd" && exec wine "$long_copy" -debug) >"$scratch/long.out" 2>&1
else
    (cd "$scratch/cwd" && exec "$long_copy" -debug) >"$scratch/long.out" 2>&1
fi
status=$?
check "a program directory too long for its files ends with a non-zero status" test $status -ne 0
expected=$(console_text "Debugging Vesk Schedule Service.
The program directory's path is too long for the paths of its files (at most 511 characters), so the scheduler does not start.
"; printf x)
check "and says why" same_file_content "$scratch/long.out" "${expected%x}"
check "and writes no log, beside it or in the current directory" \
    test ! -e "$long_dir/VeskNT.log" -a -z "$(ls -A "$scratch/cwd")"
sleep 1
check "and starts nothing" test ! -e "$scratch/long-ran.txt"

finish
