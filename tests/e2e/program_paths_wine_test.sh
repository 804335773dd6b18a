#!/usr/bin/env bash
# Program paths with blanks under Wine, through the startup list so that no
# minute has to pass: a file planted before the program refuses the start
# and the log names both files; without it the program starts by its path,
# quoted in its command line; a quoted program starts as it is. Wine's own
# trace shows the application name and the command line of each call.
#   program_paths_wine_test.sh wine PROGRAM     (VESK_TEST_BIN: where test_child.exe is)
set -uo pipefail
test_bin=${VESK_TEST_BIN:?the test programs\' directory}
source "$(dirname "$0")/e2e_lib.sh" "$@"
log=$scratch/VeskNT.log

mkdir -p "$scratch/t/my dir"
cp "$test_bin/test_child.exe" "$scratch/t/my dir/prog.exe"
cp "$test_bin/test_child.exe" "$scratch/t/my.exe"  # what someone planted
prog=$(program_path 't/my dir/prog.exe')
planted=$(program_path t/my.exe)

# Each value runs the child, which writes its command line to a file.
settings() {  # settings VALUE...
    local n=0
    printf '[Startup]\r\n'
    for value in "$@"; do printf 'Run%d=%s\r\n' $n "$value"; n=$((n + 1)); done
}
ran() { program_path "ran-$1"; }
run_list() {  # run_list TRACE_FILE: one run of the list, stopped when it is done
    rm -f "$log"
    WINEDEBUG=-all,trace+process start_program -debug >/dev/null 2>"$1"
    for _ in $(seq 1 100); do [ -s "$log" ] && [ "$(grep -c ' - ' "$log")" -ge "$expected_launches" ] && break; sleep 0.1; done
    sleep 1
    kill -INT "$program_pid"
    wait "$program_pid"
}

expected_launches=2
settings "$prog $(ran 1) 0 --command-line" "\"$prog\" $(ran 2) 0 --command-line" >"$scratch/VeskNT.ini"
run_list "$scratch/trace-1"
tr -d '\r' <"$log" >"$scratch/log-1"
check "a planted file before the program refuses the start" \
    grep -qF "Try to run task \"$prog $(ran 1) 0 --command-line\" - failure." "$scratch/log-1"
check "and the next line names both files in the order tried" grep -qF \
    "Task \"$prog $(ran 1) 0 --command-line\" not started: its program path has no quotes and could name 2 files, in the order tried: \"$planted\", \"$prog\"." \
    "$scratch/log-1"
check "nothing of it ran" test ! -e "$scratch/ran-1"
check "nor was the system asked to start it" bash -c "! grep -qF 'ran-1' '$scratch/trace-1'"
check "a quoted program starts as it is, planted file or not" await_file "$scratch/ran-2" 10
check "with its command line unchanged" \
    same_file_content "$scratch/ran-2" "\"$prog\" $(ran 2) 0 --command-line"$'\n'

# The table check says the same, by the same resolution against the same
# files: for a table line and for the two startup values.
printf '* * * * "%s %s 0"\r\n' "$prog" "$(ran 4)" >"$scratch/VeskNT.tab"
run_program -check >"$scratch/check-1" 2>&1
check "the check exits with 1 for the refused lines" test $? -eq 1
check "and names both files in the order tried, for the table line and the unquoted value" test "$(tr -d '\r' <"$scratch/check-1" | grep -cxF \
    "    warning: its program path has no quotes and could name 2 files, in the order tried: \"$planted\", \"$prog\"; the scheduler refuses to start it")" -eq 2
check "and says which file the quoted value runs" \
    test "$(tr -d '\r' <"$scratch/check-1" | grep -cxF "    runs: $prog")" -eq 1

rm "$scratch/t/my.exe"
run_program -check >"$scratch/check-2" 2>&1
check "without the planted file the check finds nothing to warn about" test $? -eq 0
check "and all three run the program" test "$(tr -d '\r' <"$scratch/check-2" | grep -cxF "    runs: $prog")" -eq 3
rm "$scratch/VeskNT.tab"
expected_launches=1
settings "$prog $(ran 3) 0 --command-line" >"$scratch/VeskNT.ini"
run_list "$scratch/trace-3"
check "the one program starts" await_file "$scratch/ran-3" 10
check "by its path, quoted in its command line" \
    same_file_content "$scratch/ran-3" "\"$prog\" $(ran 3) 0 --command-line"$'\n'
app=$(printf '%s' "$prog" | sed 's/\\/\\\\/g')
check "the system is given the path as the application name" \
    grep -qF "CreateProcessInternalW app L\"$app\" cmdline L\"\\\"$app\\\"" "$scratch/trace-3"
check "and the launch is logged as a success" grep -qF "Try to run task \"$prog $(ran 3) 0 --command-line\" - success." \
    <(tr -d '\r' <"$log")

finish
