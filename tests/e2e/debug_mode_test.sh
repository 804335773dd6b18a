#!/usr/bin/env bash
# Debug mode end to end: the start message, a startup-list launch, a real
# minute tick that starts a command, and Ctrl+C (SIGINT; under Wine it
# arrives as CTRL_C_EVENT) giving the stopping line and the stop message;
# natively also Ctrl+C after the console's reader has gone.
#   debug_mode_test.sh native|wine PROGRAM
# Natively the program's clock is moved to two seconds before a minute with
# libfaketime; under Wine, which libfaketime does not reach, the test waits
# for the next real minute.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

if [ "$runner" = wine ]; then
    record() { printf 'cmd /c echo %s>%s' "$1" "$(program_path "$1.ran")"; }
else
    printf '#!/bin/sh\ndate +%%s.%%N > "%s/$1.ran"\n' "$scratch" >"$scratch/record.sh"
    chmod +x "$scratch/record.sh"
    record() { printf '%s %s' "$scratch/record.sh" "$1"; }
fi
printf '# every minute\r\n* * * * "%s"\r\n' "$(record tick)" >"$scratch/VeskNT.tab"
printf '[Startup]\r\nRun0=%s\r\n' "$(record startup)" >"$scratch/VeskNT.ini"

if [ "$runner" = native ]; then
    # Two seconds before the next minute, by a whole number of seconds.
    now=$(date +%s)
    export FAKETIME="+$(( (60 - now % 60 + 58) % 60 ))"
    export LD_PRELOAD=$faketime_library
    wait_seconds=10
else
    wait_seconds=75
fi
start_program -DeBuG one two three >"$scratch/out.txt" 2>"$scratch/err.txt"
unset LD_PRELOAD FAKETIME

check "the startup list runs once at start" await_file "$scratch/startup.ran" 15
check "a minute tick starts the due command" await_file "$scratch/tick.ran" "$wait_seconds"
kill -INT "$program_pid"
wait "$program_pid"
check "Ctrl+C ends the process" test $? -eq 0

expected=$(console_text $'Debugging Vesk Schedule Service.\nStopping Vesk Schedule Service.\n'; printf x)
check "the console shows debugging and stopping" same_file_content "$scratch/out.txt" "${expected%x}"

log="$scratch/VeskNT.log"
stamp='[0-9][0-9]\.[0-9][0-9]\.20[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] '
line_is() {  # line_is N REGEX
    sed -n "$1p" "$log" | grep -qE "^$stamp$2"$'\r$' || { echo "line $1: $(sed -n "$1p" "$log" | od -c | head -3)"; false; }
}
check "the log has four lines" test "$(wc -l <"$log")" -eq 4
check "start message" line_is 1 'Vesk service has being started\.'
check "startup launch" line_is 2 "Try to run task \"$(record startup | sed 's/[\\.]/\\&/g')\" - success\."
check "tick launch at the start of a minute" line_is 3 "Try to run task \"$(record tick | sed 's/[\\.]/\\&/g')\" - success\."
check "tick logged in the first second of its minute" grep -q ':00$' <(sed -n 3p "$log" | cut -d' ' -f2)
check "stop message" line_is 4 'Vesk service has beeing stopped\.'

if [ "$runner" = native ]; then
    # A console that has gone: `VeskNT -debug | head -n 1`, then Ctrl+C. The
    # stopping line cannot be written, and the run stops as ever.
    rm -f "$scratch/VeskNT.ini"
    mkfifo "$scratch/console"
    head -n 1 <"$scratch/console" >"$scratch/first-line" &
    reader=$!
    start_program -debug >"$scratch/console" 2>/dev/null
    wait "$reader"
    check "the reader of the console took one line and went" test "$(cat "$scratch/first-line")" = "Debugging Vesk Schedule Service."
    for _ in $(seq 1 50); do [ "$(grep -c 'has being started' "$log")" -eq 2 ] && break; sleep 0.1; done
    kill -INT "$program_pid"
    wait "$program_pid"
    check "Ctrl+C with no console to print to ends the process normally" test $? -eq 0
    check "and the stop message is logged" line_is 6 'Vesk service has beeing stopped\.'
fi

finish
