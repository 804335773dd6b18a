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
# The table holds its line only once it is held (below): a tick before the
# hold has nothing to start, whenever the program began.
printf '# the line comes once the table is held\r\n' >"$scratch/VeskNT.tab"

hold VeskNT.log deny-write 3000
start_program -debug >/dev/null 2>&1
check "the startup list runs while the log is held" await_file "$scratch/startup.ran" 15
wait "$holder"
check "what came meanwhile is lost" test ! -s "$log"

# Hold the table over the next minute's tick, from ten seconds or more
# before it to twenty or more after it; a hold that begins too late (a slow
# Wine start) is let go and tried again at the next minute. Only then does
# the table get its line: from Linux, which Wine's sharing does not hold
# back. A tick before the hold finds no line, and the one after it comes
# more than half a minute after the hold's end.
for attempt in 1 2 3; do
    until second=$(( $(date +%s) % 60 )); [ "$second" -ge 35 ] && [ "$second" -le 45 ]; do sleep 0.5; done
    began=$(date +%s)
    hold VeskNT.tab exclusive 30000
    held_at=$(date +%s)
    [ $(( held_at / 60 )) -eq $(( began / 60 )) ] && [ $(( held_at % 60 )) -le 50 ] && break
    wait "$holder"
done
check "the table is held from before the minute it covers" \
    test $(( held_at / 60 )) -eq $(( began / 60 )) -a $(( held_at % 60 )) -le 50
printf '* * * * "%s"\r\n' "$(record tick-1)" >"$scratch/VeskNT.tab"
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
