#!/usr/bin/env bash
# Under Wine: a folder in place of the table, the settings, the log and the
# lock, and a fifo in place of the table, found by the handle's own type and
# attributes and refused, with what the log or the console says. Wine can
# make no reparse point (docs/wine.md), so a link or junction in a file's
# place cannot be shown here; it is refused by the same attribute.
#   planted_wine_test.sh wine PROGRAM
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"
log=$program_dir/VeskNT.log
record() { printf 'cmd /c echo %s>%s' "$1" "$(program_path "$1.ran")"; }

# The table, as the check reads and judges it, the same way as a tick.
mkdir "$program_dir/VeskNT.tab"
run_program -check >"$scratch/check.txt"
check "a folder in place of the table is refused by the check, which exits with 1" test $? -eq 1
expected=$(console_text "The schedule table $(program_path VeskNT.tab) is a folder, not a plain file, so the scheduler refuses it and starts nothing of it
"; printf x)
check "and says what it is" same_file_content "$scratch/check.txt" "${expected%x}"
rmdir "$program_dir/VeskNT.tab"
mkfifo "$program_dir/VeskNT.tab"
run_program -check >"$scratch/check.txt"
check "so is a fifo, which is never read" \
    grep -q "is a pipe, not a plain file, so the scheduler refuses it" "$scratch/check.txt"
rm "$program_dir/VeskNT.tab"
: >"$program_dir/VeskNT.tab"

# The settings: refused at the start, and said in the log.
mkdir "$program_dir/VeskNT.ini"
start_program -debug >/dev/null 2>&1
check "a folder in place of the settings is refused, and the log says so" bash -c "
    for i in \$(seq 1 150); do grep -qF 'Settings file \"$(program_path VeskNT.ini)\" refused: it is a folder, not a plain file. Its startup list does not run and its job settings do not hold.' '$log' && exit 0; sleep 0.1; done; exit 1"
kill -INT "$program_pid"
wait "$program_pid"
rmdir "$program_dir/VeskNT.ini"

# The log: its lines are lost, nothing is written into the folder, and the
# jobs start all the same.
rm -f "$log"
mkdir "$log"
printf '[Startup]\r\nRun0=%s\r\n' "$(record started)" >"$program_dir/VeskNT.ini"
start_program -debug >/dev/null 2>&1
check "with a folder in place of the log the startup list still runs" await_file "$scratch/started.ran" 15
kill -INT "$program_pid"
wait "$program_pid"
check "and the run ends as ever" test $? -eq 0
check "and the folder stays empty" test -z "$(ls -A "$log")"
rmdir "$log"

# The lock: the scheduler does not start, and says what to remove.
rm -f "$program_dir/VeskNT.lock"
mkdir "$program_dir/VeskNT.lock"
run_program -debug >"$scratch/out.txt" 2>&1
check "a folder in place of the lock keeps the scheduler from starting" test $? -ne 0
reason=$(tr -d '\r' <"$scratch/out.txt" | sed -n 's/.*cannot be had (\(.*\)), so this one does not start\./\1/p')
check "with the system's reason ($reason)" test -n "$reason"
expected=$(console_text "Debugging Vesk Schedule Service.
The lock $(program_path VeskNT.lock), which keeps a second scheduler out, cannot be had ($reason), so this one does not start.
It may have been left by another account's run: once no scheduler runs from $(program_path ''), remove $(program_path VeskNT.lock), and this one can start.
"; printf x)
check "and says what to remove" same_file_content "$scratch/out.txt" "${expected%x}"
check "and writes no log" test ! -e "$log"
check "and the folder stays empty" test -z "$(ls -A "$program_dir/VeskNT.lock")"

finish
