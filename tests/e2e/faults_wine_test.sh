#!/usr/bin/env bash
# Faults under Wine, where file sharing is enforced: the log held by another
# program that denies writing, and the table held exclusively over a minute
# tick. Messages that cannot be written are lost; a table that cannot be read
# makes its tick do nothing, and the log says so once; the next tick works,
# and the log says that the table can be read again.
#   faults_wine_test.sh wine PROGRAM     (VESK_TEST_BIN: where hold_file.exe is)
set -uo pipefail
test_bin=${VESK_TEST_BIN:?the test programs\' directory}
source "$(dirname "$0")/e2e_lib.sh" "$@"
hold() {  # hold FILE MODE MILLISECONDS: in the background, once it holds the file
    rm -f "$scratch/held"
    wine "$test_bin/hold_file.exe" "$(program_path "$1")" "$2" "$3" "$(program_path held)" >/dev/null &
    holder=$!
    background_pids+=("$holder")
    await_file "$scratch/held" 20
}
record() { printf 'cmd /c echo %s>%s' "$1" "$(program_path "$1.ran")"; }
log=$scratch/VeskNT.log

printf '[Startup]\r\nRun0=%s\r\n' "$(record startup)" >"$scratch/VeskNT.ini"
printf '* * * * "%s"\r\n' "$(record tick-1)" >"$scratch/VeskNT.tab"

hold VeskNT.log deny-write 3000
start_program -debug >/dev/null 2>&1
check "the startup list runs while the log is held" await_file "$scratch/startup.ran" 15
wait "$holder"
check "what came meanwhile is lost" test ! -s "$log"

# Hold the table from two seconds before the next minute to three after it.
until [ $(( $(date +%s) % 60 )) -ge 50 ] && [ $(( $(date +%s) % 60 )) -le 57 ]; do sleep 0.5; done
sleep $(( 58 - $(date +%s) % 60 ))
hold VeskNT.tab exclusive 5000
wait "$holder"
check "a table held exclusively makes its tick do nothing" test ! -e "$scratch/tick-1.ran"
check "and the log says why, once" \
    test "$(grep -c 'Schedule table ".*VeskNT.tab" cannot be read: .* (0x20)\. Nothing of it starts\.' "$log")" -eq 1

printf '* * * * "%s"\r\n' "$(record tick-2)" >"$scratch/VeskNT.tab"
check "the next tick works" await_file "$scratch/tick-2.ran" 70
sleep 0.5
kill -INT "$program_pid"
wait "$program_pid"
check "once it can be read again, the log says so" grep -q 'Schedule table ".*VeskNT.tab" can be read again\.' "$log"
check "its launch and the stop are logged" test "$(grep -c -e 'tick-2.ran" - success.' -e 'has beeing stopped' "$log")" -eq 2

finish
