#!/usr/bin/env bash
# The Windows service under Wine's real service control manager: install,
# start, status reports, interrogation, a minute tick, a stop during a scan,
# a second scheduler in its directory either way round, removal, and the
# dispatcher started from a console.
#   service_test.sh wine PROGRAM      (VESK_TEST_BIN: where service_control.exe is)
set -uo pipefail
test_bin=${VESK_TEST_BIN:?the test programs\' directory}
own_prefix=1
# The strings of every event, and what each event is (Wine prints its type
# and identifier among the calls it does not carry out).
boot_winedebug=-all,err+eventlog,warn+eventlog,fixme+advapi
program_subdir="Vesk Dir"  # a program path with a blank
source "$(dirname "$0")/e2e_lib.sh" "$@"

control=$test_bin/service_control.exe
out=$scratch/out.txt
log=$program_dir/VeskNT.log

sc_query() { wine sc query VeskNT | tr -d '\r'; }
state_of() { sc_query | awk -v key="$1" '$1 == key { print $3 }'; }
console_is() {  # console_is FILE TEXT
    local expected
    expected=$(console_text "$2"; printf x)
    same_file_content "$1" "${expected%x}"
}

record() { printf 'cmd /c echo %s>%s' "$1" "$(program_path "$1.ran")"; }
{
    printf '* * * * "%s"\r\n' "$(record tick)"
    # A scan long enough to stop the service in the middle of it.
    for _ in $(seq 1 100); do printf '* * * * "cmd /c exit"\r\n'; done
} >"$program_dir/VeskNT.tab"
printf '[Startup]\r\nRun0=%s\r\n' "$(record startup)" >"$program_dir/VeskNT.ini"

# Installation, from a folder that every account may change.
chmod 0777 "$program_dir"
chmod 0666 "$program_dir/VeskNT.tab"
run_program -install >"$out"
folder_path=$(program_path "Vesk Dir")
check "install prints the installed line and what the folder's rights are now" console_is "$out" \
    "Vesk Schedule Service installed.
Vesk Schedule Service runs as LocalSystem.
$folder_path may be changed by the system and the administrators alone, and its users may run the program.
"
# Wine keeps rights only as the unix mode and gives them back from it: what
# others may do shows as Everyone.
rights_of() { wine "$test_bin/show_rights.exe" "$(program_path "$1")" 2>/dev/null | tr -d '\r'; }
check "the folder gives full control to the system" grep -qF '(A;OICI;FA;;;SY)' <(rights_of "Vesk Dir")
# Everyone's entry, where there is one, lets them read and list, no more.
others_may_not_change() { ! rights_of "$1" | grep -oE '\(A;[^)]*;;;WD\)' | grep -qv ';0x1200a9;'; }
check "which no other account may change" others_may_not_change "Vesk Dir"
check "nor the table in it" others_may_not_change "Vesk Dir/VeskNT.tab"
image_path="\"$(program_path "Vesk Dir/VeskNT.exe")\" -startservice"
check_registration "$image_path"
check "the program is its events' message file" test "$(event_source_value EventMessageFile)" = "$(program_path "Vesk Dir/VeskNT.exe")"
check "for errors, warnings and information" test "$(event_source_value TypesSupported)" = 0x7
check "installed, not running" test "$(state_of STATE)" = 1

run_program /INSTALL >"$out"
check "installing again says that the service exists" \
    sh -c "head -n 1 '$out' | tr -d '\\r' | grep -qE '^CreateService failed - .+ \\(0x431\\)\$'"
check "for this program already" sh -c "tail -n +2 '$out' | tr -d '\\r' | grep -qx 'Vesk Schedule Service is registered for this program already.'"
check "and changes nothing" test "$(registry_value ImagePath)" = "$image_path"

event_is() {  # event_is CODE MESSAGE: an error event of the service with these two strings
    grep -A1 -F "L\"VeskNT error: $1\"" "$scratch/boot.err" | grep -qF "L\"$2\""
}
await_state() {  # await_state STATE SECONDS
    local tries=$(( $2 * 10 ))
    until [ "$(state_of STATE)" = "$1" ] || [ $tries -eq 0 ]; do sleep 0.1; tries=$((tries - 1)); done
    [ "$(state_of STATE)" = "$1" ]
}

# A run: start, status, interrogation.
wine sc start VeskNT one two >/dev/null
check "running after the start" test "$(state_of STATE)" = 4
check "RUNNING carries checkpoint 0" test "$(state_of CHECKPOINT)" = 0x0
check "and the wait hint 3000" test "$(state_of WAIT_HINT)" = 0xbb8
check "the start message is logged" grep -q "Vesk service has being started." "$log"
check "the startup list ran" await_file "$scratch/startup.ran" 10
# The controls accepted: STOP, SHUTDOWN, TIMECHANGE and POWEREVENT (0x245).
for code in 4 200; do
    wine "$control" "$code" >"$out"
    check "control $code re-reports RUNNING with checkpoint 0" \
        matches_line "$out" '^state=4 controls=581 exit=0 checkpoint=0 waithint=0$'
done
check "the service keeps running" test "$(state_of STATE)" = 4

# A debug run from the running service's directory, by a path in other letters.
(cd "$scratch" && exec wine "$(program_path "Vesk Dir/VeskNT.exe" | tr a-z A-Z)" -debug) >"$out" 2>&1
check "a debug run beside the running service ends with a non-zero status" test $? -ne 0
check "and says that another scheduler runs from the directory" console_is "$out" \
    "Debugging Vesk Schedule Service.
Another scheduler runs from $(program_path "Vesk Dir/" | tr a-z A-Z), so this one does not start.
"
check "and writes nothing to the service's log" \
    test "$(grep -c -e 'has being started' -e 'has beeing stopped' "$log")" -eq 1

# A minute tick, and STOP while its scan is under way.
check "a minute tick starts the due command" await_file "$scratch/tick.ran" 75
# The watch lasts until STOPPED, a minute at most: on a loaded machine the
# scan of 100 lines under Wine outlasts any fixed few seconds.
wine "$control" watch 60000 >"$scratch/watch.txt" &
watcher=$!
sleep 0.2
wine sc stop VeskNT >/dev/null
wait "$watcher"
tr -d '\r' <"$scratch/watch.txt" >"$scratch/watch"
check "STOP_PENDING with checkpoint 2 while the scan finishes" \
    grep -qx 'state=3 controls=581 exit=0 checkpoint=2 waithint=0' "$scratch/watch"
check "then STOPPED with exit code 0" test "$(tail -1 "$scratch/watch")" = 'state=1 controls=581 exit=0 checkpoint=0 waithint=0'
check "every launch of the scan is logged before the stop message" \
    test "$(grep -c 'Try to run task "cmd /c exit" - success.' "$log")" -eq 100
check "the stop message ends the log" grep -q 'Vesk service has beeing stopped.' <(tail -1 "$log")
check "the startup list ran once" test "$(grep -c 'echo startup' "$log")" -eq 1

# An ordinary stop takes no longer than the stop request itself.
printf '' >"$program_dir/VeskNT.tab"
wine sc start VeskNT >/dev/null
wine sc stop VeskNT >/dev/null
check "stopped as soon as sc stop returns" test "$(state_of STATE)" = 1
check "with exit code 0" test "$(state_of WIN32_EXIT_CODE)" = 0

# The service started beside a debug run of its directory.
start_program -debug >/dev/null 2>&1
debug_pid=$program_pid
check "a debug run holds the directory" \
    bash -c "for i in \$(seq 1 100); do [ \$(grep -c 'has being started' '$log') -eq 3 ] && exit 0; sleep 0.1; done; exit 1"
wine sc start VeskNT >/dev/null
check "the service stops at once" await_state 1 10
check "with ERROR_SERVICE_ALREADY_RUNNING" test "$(state_of WIN32_EXIT_CODE)" = 1056
check "and an error event that says why" event_is 1056 "Another scheduler runs from the program directory."
check "and writes nothing to the log" test "$(grep -c 'has being started' "$log")" -eq 3
kill -INT "$debug_pid"
wait "$debug_pid"

# Removal: running, stopped, not installed.
wine sc start VeskNT >/dev/null
run_program -remove >"$out"
check "removing a running service stops it within the first second" console_is "$out" \
    $'Stopping Vesk Schedule Service.\nVesk Schedule Service stopped.\nVesk Schedule Service removed.\n'
check "and it is gone" test -z "$(state_of STATE)"
run_program -install >/dev/null
run_program xremove >"$out"
check "removing a stopped service prints only the removed line" console_is "$out" $'Vesk Schedule Service removed.\n'
check "and its event source is gone with it" sh -c "! wine reg query '$event_source_key' >/dev/null 2>&1"
# An event source of another program's is said, and left as it is.
wine reg add "$event_source_key" /v EventMessageFile /t REG_EXPAND_SZ /d 'C:\Other\other.exe' /f >/dev/null 2>&1
run_program -install >"$out"
check "an event source of another program's is said at -install" \
    grep -qF 'The event source VeskNT is registered for another program, C:\Other\other.exe; it is left as it is.' "$out"
check "and left as it is" test "$(event_source_value EventMessageFile)" = 'C:\Other\other.exe'
run_program -remove >/dev/null
check "and at -remove too" test "$(event_source_value EventMessageFile)" = 'C:\Other\other.exe'
wine reg delete "$event_source_key" /f >/dev/null 2>&1
run_program -remove >"$out"
check "removing no service prints the OpenService failure alone" \
    matches_line "$out" '^OpenService failed - .+ \(0x424\)$'

# Exit statuses, whole: the program here and a copy of it in another
# directory, which is another program to the service controller.
mkdir -p "$scratch/other"
cp "$copy" "$scratch/other/VeskNT.exe"
here=$(program_path "Vesk Dir/VeskNT.exe")
there=$(program_path other/VeskNT.exe)
status_cases=(
    # program  argument       status  a line of its output
    "here      -install       0       Vesk Schedule Service installed."
    "here      -install       0       Vesk Schedule Service is registered for this program already."
    "there     -install       1073    The service VeskNT is registered for another program, \"$here\" -startservice; it is left as it is."
    "there     -remove        1073    The service VeskNT is registered for another program, \"$here\" -startservice; it is left as it is."
    "there     -autostart     1073    The service VeskNT is registered for another program, \"$here\" -startservice; it is left as it is."
    "here      -autostart     0       Vesk Schedule Service started."
    "here      -remove        0       Vesk Schedule Service removed."
    "here      -remove        1060    OpenService failed - "
    "here      -autostart     1060    OpenService failed - "
    "here      -packagefinish 1060    OpenService failed - "
    "here      -help          0       Enjoy! :)"
)
for case in "${status_cases[@]}"; do
    read -r which argument status expected <<<"$case"
    path=$here
    [ "$which" = there ] && path=$there
    wine "$test_bin/exit_status.exe" "$path" "$argument" >"$out" 2>/dev/null
    check "$which $argument exits with $status" grep -qx "exit=$status" <(tr -d '\r' <"$out")
    check "$which $argument says: $expected" grep -qF -- "$expected" "$out"
done
check "and no service is left registered" test -z "$(state_of STATE)"

# Job events, asked for: a job that fails and a start that fails are warnings
# of their own identifiers, with their strings; a job that ends well is none.
printf '[Startup]\r\nRun0=cmd /c exit 3\r\nRun1=C:\\no\\such.exe\r\nRun2=cmd /c exit 0\r\n[Jobs]\r\nEvents=1\r\n' \
    >"$program_dir/VeskNT.ini"
run_program -install >/dev/null
wine sc start VeskNT >/dev/null
await_event() {  # await_event ID: until an event of that identifier is seen, for 15 seconds
    local hex
    hex=$(printf '0x%08x' "$1")
    for _ in $(seq 1 150); do
        grep -q "ReportEventA (.*,0x0002,0x0000,$hex," "$scratch/boot.err" && return 0
        sleep 0.1
    done
    return 1
}
event_strings() {  # event_strings ID: the strings of the first event of that identifier, a line each
    awk -v hex="$(printf '0x%08x' "$1")" '
        index($0, "fixme:advapi:ReportEventA (") && index($0, "," hex ",") { taking = 1; next }
        taking && index($0, "warn:eventlog:ReportEventW L\"") { sub(/.*ReportEventW L"/, ""); sub(/"$/, ""); print; next }
        taking && index($0, "fixme:advapi:ReportEventW") { next }
        taking { exit }' "$scratch/boot.err"
}
check "a job that fails is warning 101" await_event 101
check "with its command and how it ended" test "$(event_strings 101 | head -n 2)" = $'cmd /c exit 3\nexit code 3'
check "a start that fails is warning 100" await_event 100
# Wine's trace doubles each backslash of a string.
check "with its command and the system's reason" test "$(event_strings 100 | head -n 1)" = 'C:\\no\\such.exe'
check "and the log has the reason too" grep -q 'Task "C:\\no\\such.exe" could not be started: .* (0x2)' "$log"
sleep 1
check "a job that ends well writes none" test "$(grep -c 'ReportEventA (.*,0x0002,0x0000,0x0000006' "$scratch/boot.err")" -eq 2
run_program -remove >/dev/null

# The dispatcher, started from a console.
WINEDEBUG=-all,err+eventlog run_program -StartService >"$out" 2>"$scratch/err.txt"
check "-startservice from a console prints nothing" test ! -s "$out"
check "and writes an error event with the code" grep -q 'L"VeskNT error: 1063"' "$scratch/err.txt"
check "and what failed" grep -q 'L"StartServiceCtrlDispatcher failed."' "$scratch/err.txt"

check "no status report of the service was refused" bash -c "! grep -q 'L\"SetServiceStatus\"' '$scratch/boot.err'"

finish
