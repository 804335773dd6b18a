#!/usr/bin/env bash
# VeskNT -status, the state file and the metrics end to end: a run whose
# startup list holds a job that exits with 0, one that exits with 3, one
# that cannot start and one whose command holds a letter beyond ASCII,
# beside a table of two equal lines and one other; then -status and
# -status json (read by Python's JSON parser), a restart that counts the
# failures on, and a state file cut in half, set aside at the next start.
# The metrics file is checked by the real promtool and, natively, read by a
# real node_exporter's collector of text files, started on a loopback port
# of its own and scraped with curl.
#   status_test.sh native|wine PROGRAM
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

if [ "$runner" = wine ]; then
    exit_0='cmd /c exit 0'
    exit_3='cmd /c exit 3'
    missing='C:\no\such\program.exe'
    # é in the ANSI code page of the prefix (1252), as a table saved by Notepad holds it.
    accented=$'cmd /c exit 0 caf\xe9'
    never='"cmd /c echo never"'
else
    exit_0='sh -c "exit 0"'
    exit_3='sh -c "exit 3"'
    missing='/no/such/program'
    accented=$'sh -c "exit 0" caf\xc3\xa9'
    never='"/bin/echo never"'
fi
printf '[Startup]\r\nRun0=%s\r\nRun1=%s\r\nRun2=%s\r\nRun5=%s\r\n[Jobs]\r\nMetrics=metrics\r\n' \
    "$exit_0" "$exit_3" "$missing" "$accented" >"$scratch/VeskNT.ini"
printf '# two equal lines and one other, none due soon\r\n0 0 1 1 %s\r\n0 0 1 1 %s\r\n30 4 * * %s\r\n' \
    "$never" "$never" "$never" >"$scratch/VeskNT.tab"

status_json() { run_program -status json >"$scratch/status.json" 2>"$scratch/status.err"; }
# Python reads the JSON and prints what is asked of it.
json_field() {  # json_field EXPRESSION: of the last status_json, as d
    python3 -c "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); print(($1))" "$scratch/status.json"
}
await_outcomes() {  # until this run has written the outcomes of the four startup entries
    local tries=200
    while [ $tries -gt 0 ]; do
        status_json
        [ "$(json_field "d['scheduler']['stopped'] is None and sum(1 for e in d['startup'] if (e['last_outcome_at'] or '') >= d['scheduler']['started']) == 4" 2>/dev/null)" = True ] &&
            return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}
run_once() {  # a run that lasts until its startup jobs have ended
    start_program -debug >"$scratch/run.out" 2>&1
    check "the startup jobs' outcomes reach the state file within 20 s" await_outcomes
    kill -INT "$program_pid"
    wait "$program_pid"
}

run_once
status_json
check "-status json is valid JSON with three lines and four startup entries" \
    test "$(json_field "len(d['lines']), len(d['startup'])")" = "(3, 4)"
check "its lines are numbered as the check numbers them" test "$(json_field "[e['line'] for e in d['lines']]")" = "[2, 3, 4]"
check "each line has its schedule and its next due time with its offset" \
    test "$(json_field "d['lines'][2]['schedule'], bool(__import__('re').fullmatch(r'\d{4}-\d\d-\d\dT04:30:00[+-]\d\d:\d\d', d['lines'][2]['next_due']))")" = "('30 4 * *', True)"
check "a line never run has no start, no outcome and no exit code" \
    test "$(json_field "d['lines'][0]['last_start'], d['lines'][0]['last_outcome'], d['lines'][0]['last_exit_code']")" = "(None, None, None)"
check "the startup entries are keyed by RunK" test "$(json_field "[e['key'] for e in d['startup']]")" = "['Run0', 'Run1', 'Run2', 'Run5']"
check "Run0 exited with 0, no failures" \
    test "$(json_field "d['startup'][0]['last_outcome'], d['startup'][0]['last_exit_code'], d['startup'][0]['failures_in_a_row']")" = "('exited', 0, 0)"
check "Run1 exited with 3, one failure, with its start and end" \
    test "$(json_field "d['startup'][1]['last_outcome'], d['startup'][1]['last_exit_code'], d['startup'][1]['failures_in_a_row'], d['startup'][1]['last_start'] <= d['startup'][1]['last_end']")" = "('exited', 3, 1, True)"
check "Run2 could not be started, and says why" \
    test "$(json_field "d['startup'][2]['last_outcome'], d['startup'][2]['last_exit_code'], bool(d['startup'][2]['last_error'])")" = "('start_failed', None, True)"
check "a command beyond ASCII is the same text in the JSON" \
    test "$(json_field "d['startup'][3]['command'].endswith('caf\u00e9')")" = True
check "the scheduler's start and stop are in the state" test "$(json_field "d['state'], bool(d['scheduler']['stopped'])")" = "('kept', True)"

run_program -status >"$scratch/status.txt"
check "-status as text names each entry's last outcome" \
    grep -q "ended with exit code 3 after" "$scratch/status.txt"
check "... and when a line is due next" grep -q "next due: .* 04:30 " "$scratch/status.txt"

check "promtool checks the metrics file and finds nothing to say" promtool check metrics <"$scratch/metrics/VeskNT.prom"
check "the metrics give Run1's exit code" grep -q '^vesknt_entry_last_exit_code{line="Run1",command=".*"} 3$' \
    "$scratch/metrics/VeskNT.prom"
check "... and a series for each line that has never run" \
    test "$(grep -c '^vesknt_entry_runs_total{line="[234]",' "$scratch/metrics/VeskNT.prom")" = 3

if [ "$runner" = native ]; then
    # A real collector of text files, on a loopback port of its own.
    port=$((20000 + RANDOM % 30000))
    prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
        --collector.textfile --collector.textfile.directory="$scratch/metrics" >"$scratch/exporter.log" 2>&1 &
    exporter_pid=$!
    background_pids+=("$exporter_pid")
    scraped=0
    for _ in $(seq 1 50); do
        curl -sf "http://127.0.0.1:$port/metrics" >"$scratch/scrape.txt" 2>/dev/null && { scraped=1; break; }
        sleep 0.1
    done
    kill "$exporter_pid"
    wait "$exporter_pid" 2>/dev/null
    check "node_exporter serves the metrics file over loopback" test $scraped = 1
    check "... Run1's exit code among them" grep -q '^vesknt_entry_last_exit_code{command=".*",line="Run1"} 3$' \
        "$scratch/scrape.txt"
    check "... and no error of its collector" grep -q '^node_textfile_scrape_error 0$' "$scratch/scrape.txt"
fi

# A restart goes on from the state kept.
run_once
status_json
check "after a restart Run1 has failed twice in a row" test "$(json_field "d['startup'][1]['failures_in_a_row']")" = 2

# A state file cut in half is set aside at the next start, with a line in
# the log, and the run goes on afresh.
size=$(wc -c <"$scratch/VeskNT.state")
head -c $((size / 2)) "$scratch/VeskNT.state" >"$scratch/half" && cp "$scratch/half" "$scratch/VeskNT.state"
run_program -status json >"$scratch/status.json" 2>/dev/null
check "-status says a cut state file cannot be used" test "$(json_field "d['state']")" = unusable
run_once
check "the cut file is set aside whole" cmp -s "$scratch/half" "$scratch/VeskNT.state.bad"
check "the log says so" grep -q 'State file ".*VeskNT.state" set aside as ".*VeskNT.state.bad": it is cut short, or no JSON. The scheduler starts with no state of its entries.' "$scratch/VeskNT.log"
status_json
check "the run went on afresh: Run1 has failed once" test "$(json_field "d['startup'][1]['failures_in_a_row']")" = 1
finish
