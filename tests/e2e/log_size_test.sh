#!/usr/bin/env bash
# The log kept within its size (section Log) end to end: a startup list of
# 32 long commands logged in a burst with MaxSizeKB=2 and Keep=3 renames the
# log at its size again and again, the oldest going past Keep; every line of
# the log and of the renamed ones is whole, and together they are the last
# lines of the run in order. Under Wine also: a log that a reader holds
# without sharing its deletion is not renamed, takes every line meanwhile,
# and is renamed at the first line after the reader lets go.
#   log_size_test.sh native|wine PROGRAM     (VESK_TEST_BIN: where hold_file.exe is)
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

log=$scratch/VeskNT.log
max=2048
stamp='[0-9]{2}\.[0-9]{2}\.20[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
if [ "$runner" = wine ]; then
    command_of() { printf 'cmd /c rem burst %02d %s' "$1" "$(printf 'x%.0s' {1..200})"; }
else
    command_of() { printf 'true burst %02d %s' "$1" "$(printf 'x%.0s' {1..200})"; }
fi

# The lines the run writes, in order, as patterns of whole lines.
expected=$scratch/expected
{
    printf '%s\n' "^${stamp}Vesk service has being started\.\$"
    for n in $(seq 0 31); do
        printf '%s\n' "^${stamp}Try to run task \"$(command_of "$n")\" - success\.\$"
    done
    printf '%s\n' "^${stamp}Vesk service has beeing stopped\.\$"
} >"$expected"

{
    printf '[Log]\r\nMaxSizeKB=2\r\nKeep=3\r\n[Startup]\r\n'
    for n in $(seq 0 31); do printf 'Run%d=%s\r\n' "$n" "$(command_of "$n")"; done
} >"$scratch/VeskNT.ini"
: >"$scratch/VeskNT.tab"

start_program -debug >/dev/null 2>&1
until grep -q 'burst 31' "$log" 2>/dev/null; do sleep 0.1; done &
waiter=$!
background_pids+=("$waiter")
sleep 30 & timer=$!
background_pids+=("$timer")
wait -n "$waiter" "$timer"
kill "$timer" "$waiter" 2>/dev/null
kill -INT "$program_pid"
wait "$program_pid"

# Every file as its lines, oldest first: "FILE<TAB>LINE" with the CR LF checked.
whole_lines() {
    for file in "$log.3" "$log.2" "$log.1" "$log"; do
        perl -ne 'BEGIN { $f = shift } print "$f\t", /\r\n\z/ ? substr($_, 0, -2) : "SPLIT:$_", "\n"' "$file" <"$file"
    done
}
check "Keep=3: three renamed logs and the log, and no fourth" \
    test -e "$log.1" -a -e "$log.2" -a -e "$log.3" -a ! -e "$log.4"
whole_lines >"$scratch/lines"
check "every line of them ends with CR LF" bash -c "! grep -q 'SPLIT:' '$scratch/lines'"
# The kept lines are the last of the run, in order, none missing or twice.
kept=$(wc -l <"$scratch/lines")
tail -n "$kept" "$expected" >"$scratch/tail"
check "they are the last $kept lines of the run, each whole and in order" \
    perl -e 'open(E, $ARGV[0]); open(L, $ARGV[1]); while (my $p = <E>) { chomp $p; my $l = <L>; chomp $l;
             $l =~ s/^[^\t]*\t//; exit 1 unless $l =~ /$p/ } exit 0' "$scratch/tail" "$scratch/lines"
check "the oldest lines went with the logs past Keep" bash -c "[ $kept -lt $(wc -l <"$expected") ]"
# Renamed at the size: each renamed log within it but for the end of its last
# line, and too full for the first line of the one after it.
sizes_right() {
    local pair
    for pair in "$log.3 $log.2" "$log.2 $log.1" "$log.1 $log"; do
        set -- $pair
        local size first
        size=$(stat -c %s "$1")
        first=$(perl -ne 'if ($. == 1) { $n = length; $n -= 13 if / - success\.\r\n\z/; print $n; exit }' "$2")
        [ "$size" -le $((max + 13)) ] && [ $((size + first)) -gt $max ] ||
            { echo "$1: $size bytes, the next line's start $first"; return 1; }
    done
    [ "$(stat -c %s "$log")" -le $((max + 13)) ]
}
check "each was renamed when the next line's start would have taken it past 2 KB" sizes_right

if [ "$runner" = wine ]; then
    test_bin=${VESK_TEST_BIN:?the test programs\' directory}
    rm -f "$log" "$log".*
    for n in $(seq 1 80); do printf '22.12.2026 10:05:%02d old line %02d\r\n' $((n % 60)) "$n"; done >"$log"
    old=$(cat "$log")
    printf '[Log]\r\nMaxSizeKB=2\r\n[Startup]\r\nRun0=cmd /c rem held 1\r\nRun1=cmd /c rem held 2\r\n' \
        >"$scratch/VeskNT.ini"
    rm -f "$scratch/held"
    # Held until the lines of the start are in, however long a loaded machine takes.
    wine "$test_bin/hold_file.exe" "$(program_path VeskNT.log)" read 60000 "$(program_path held)" >/dev/null &
    holder=$!
    background_pids+=("$holder")
    await_file "$scratch/held" 20
    start_program -debug >/dev/null 2>&1
    until grep -q 'held 2" - success' "$log" 2>/dev/null; do sleep 0.1; done &
    waiter=$!
    background_pids+=("$waiter")
    sleep 20 & timer=$!
    background_pids+=("$timer")
    wait -n "$waiter" "$timer"
    kill "$timer" "$waiter" 2>/dev/null
    check "a log a reader holds takes the lines of the start, since it cannot be renamed" \
        test ! -e "$log.1" -a "$(grep -c -e 'has being started' -e 'held [12]" - success' "$log")" -eq 3
    kill "$holder"
    wait "$holder" 2>/dev/null
    kill -INT "$program_pid"
    wait "$program_pid"
    check "once let go it is renamed at the next line, with every line it took" \
        test "$(head -c ${#old} "$log.1")" = "$old" -a "$(grep -c -e 'has being started' -e 'held [12]" - success' "$log.1")" -eq 3
    check "and the new log begins with that line" matches_line "$log" "^${stamp}Vesk service has beeing stopped\.\$"
fi

finish
