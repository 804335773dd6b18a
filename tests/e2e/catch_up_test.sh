#!/usr/bin/env bash
# Missed minutes caught up (CatchUpHours) across a real stop and start of
# the scheduler around a due minute. Natively on a clock that libfaketime
# moves: stopped at 10:14:53 UTC, started again at 10:16:10, the line due at
# 10:15 runs once at the start with CatchUpHours=1 and not at all with 0,
# and -status shows the missed run. Under Wine, which libfaketime does not
# reach, the service under Wine's service control manager, stopped with
# `sc stop` before a minute and started with `sc start` after it, on the
# real clock.
#   catch_up_test.sh native|wine PROGRAM
set -uo pipefail
if [ "$1" = wine ]; then
    own_prefix=1
fi
source "$(dirname "$0")/e2e_lib.sh" "$@"
log=$program_dir/VeskNT.log

status_json() { run_program -status json >"$scratch/status.json" 2>"$scratch/status.err"; }
json_field() {  # json_field EXPRESSION: of the last status_json, as d
    python3 -c "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); print(($1))" "$scratch/status.json"
}
logged() { grep -q "$1" "$log"; }

if [ "$runner" = native ]; then
    printf '#!/bin/sh\necho "$1" >>"%s/ran"\n' "$scratch" >"$scratch/record.sh"
    chmod +x "$scratch/record.sh"
    printf '%s\n' "15 10 * * \"$scratch/record.sh due\"" "45 10 * * \"$scratch/record.sh later\"" \
        >"$scratch/VeskNT.tab"
    # run_at UTC_SECONDS SECONDS: the scheduler with the clock moved to that
    # instant, for that many seconds, then stopped by Ctrl+C.
    run_at() {
        printf '%+d\n' "$(($1 - $(date +%s)))" >"$scratch/offset"
        (cd "$program_dir" && exec env TZ=UTC LD_PRELOAD="$faketime_library" FAKETIME_TIMESTAMP_FILE="$scratch/offset" \
            FAKETIME_CACHE_DURATION=1 FAKETIME_DONT_FAKE_MONOTONIC=1 "$copy" -debug) >/dev/null 2>&1 &
        program_pid=$!
        background_pids+=("$program_pid")
        sleep "$2"
        kill -INT "$program_pid"
        wait "$program_pid"
    }
    for hours in 0 1; do
        rm -f "$scratch/ran" "$log" "$scratch/VeskNT.state"
        printf '[Jobs]\nCatchUpHours=%s\n' "$hours" >"$scratch/VeskNT.ini"
        run_at 1797934493 4  # 2026-12-22 10:14:53 UTC: up for 10:14
        check "CatchUpHours=$hours: nothing ran before the stop" test ! -e "$scratch/ran"
        run_at 1797934570 4  # 10:16:10: 10:15 and 10:16 were missed
        if [ "$hours" = 0 ]; then
            check "CatchUpHours=0: the line of 10:15 is lost, as ever" test ! -e "$scratch/ran"
        else
            check "CatchUpHours=1: the line of 10:15 ran once at the start" test "$(cat "$scratch/ran" 2>/dev/null)" = due
            check "the log says why and how often it was missed" \
                logged '22.12.2026 10:16:10 Task ".*record.sh due" was due 1 times since 22.12.2026 10:15 and missed'
            check "and names the minutes missed" \
                logged 'Minutes 22.12.2026 10:15 to 22.12.2026 10:16 were missed (the scheduler was not running)'
            status_json
            check "-status json shows the missed run of line 1 and when it was due" \
                test "$(json_field "d['lines'][0]['missed_runs'], d['lines'][0]['missed_since']")" = "(1, '2026-12-22T10:15:00+00:00')"
            check "and none for line 2" test "$(json_field "d['lines'][1]['missed_runs']")" = 0
            check "and the last minute the scheduler was up for" \
                test "$(json_field "d['scheduler']['up_to'], d['scheduler']['catch_up_hours']")" = "('2026-12-22T10:16:00+00:00', 1)"
            run_program -status >"$scratch/status.txt"
            check "-status as text shows it too" \
                grep -q "missed at its last catch-up: 1 times since 2026-12-22T10:15:00+00:00" "$scratch/status.txt"
        fi
    done
    finish
    exit
fi

# Under Wine: the service, on the real clock. A line due every minute misses
# the minute that passes while the service is stopped; the start catches it
# up once, in the start's own minute.
sc_query() { wine sc query VeskNT | tr -d '\r'; }
state_of() { sc_query | awk -v key="$1" '$1 == key { print $3 }'; }
await_state() {  # await_state STATE SECONDS
    local tries=$(($2 * 10))
    until [ "$(state_of STATE)" = "$1" ] || [ $tries -eq 0 ]; do sleep 0.1; tries=$((tries - 1)); done
    [ "$(state_of STATE)" = "$1" ]
}
second() { date -u +%S | sed 's/^0//'; }
printf '* * * * "cmd /c echo x>>%s"\r\n' "$(program_path ran)" >"$program_dir/VeskNT.tab"
printf '[Jobs]\r\nCatchUpHours=1\r\n' >"$program_dir/VeskNT.ini"
run_program -install >/dev/null
# Started and stopped within one minute, between its 3rd and 25th seconds:
# up for that minute, whose line it never reached.
while [ "$(second)" -lt 3 ] || [ "$(second)" -gt 20 ]; do sleep 0.5; done
wine sc start VeskNT >/dev/null
check "the service runs" await_state 4 20
sleep 2
wine sc stop VeskNT >/dev/null
check "and stops" await_state 1 20
check "nothing ran in its minute, which began before it" test ! -e "$program_dir/ran"
# Started again 5 s into the minute after the next: that one and the
# minute of the start were missed.
stopped_at=$(date -u +%s)
sleep $(((stopped_at / 60 + 2) * 60 + 5 - stopped_at))
wine sc start VeskNT >/dev/null
check "the service runs again" await_state 4 20
check "the missed line ran once at the start" await_file "$program_dir/ran" 20
sleep 2
check "once, however many of its minutes were missed" test "$(tr -d '\r ' <"$program_dir/ran" | grep -c x)" = 1
check "the log says how often it was missed" logged 'Task "cmd /c echo x.*" was due 2 times since .* and missed: it runs once now.'
wine sc stop VeskNT >/dev/null
await_state 1 20
status_json
check "-status json shows the missed runs" test "$(json_field "d['lines'][0]['missed_runs']")" = 2
run_program -remove >/dev/null
finish
