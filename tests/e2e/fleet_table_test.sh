#!/usr/bin/env bash
# The fleet table end to end against a real etcd (Debian's etcd-server),
# which the script starts on loopback ports of its own and stops by its pid.
# Natively: three schedulers in three folders with different Host= share
# it over three real minutes, with a fourth whose clock is 40 s late, then
# the store is stopped for a minute and started again. Under Wine: VeskNT.exe
# claims through WinHTTP beside a native scheduler whose clock is 40 s late,
# over two real minutes. Every job appends "<line> <host> <its minute>" to
# one file, from which the checks count the runs; the host comes from the
# job's environment, as the fleet table's text must be the same on every host.
# Each host's -status json shows what the fleet decided at each fleet line's
# last due minute, and -run F1 -wait starts a fleet line on its host alone.
#   fleet_table_test.sh native|wine PROGRAM [NATIVE_PROGRAM]
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$1" "$2"
native_program=${3:-$2}
if [ "$runner" = wine ] && [ ! -x "$native_program" ]; then
    echo "skipped: no native VeskNT at $native_program to share the store with (build the native preset first)"
    exit 77
fi
etcd=${VESK_ETCD_PROGRAM:-/usr/bin/etcd}
[ -x "$etcd" ] || { echo "no etcd at $etcd: tools/setup installs Debian's etcd-server"; exit 1; }
if [ "$runner" = wine ]; then
    faketime_library=$("$source_dir/tools/faketime-library") || exit 1
fi

etcd_pid=""
stop_store() {
    if [ -n "$etcd_pid" ]; then
        kill -TERM "$etcd_pid" 2>/dev/null
        wait "$etcd_pid" 2>/dev/null
        etcd_pid=""
    fi
}
trap 'stop_store; cleanup' EXIT

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}
client_port=$(free_port)
peer_port=$(free_port)
# Starts the store on its ports, with its data kept from one start to the next.
start_store() {
    "$etcd" --name fleet-e2e --data-dir "$scratch/etcd-data" \
        --listen-client-urls "http://127.0.0.1:$client_port" --advertise-client-urls "http://127.0.0.1:$client_port" \
        --listen-peer-urls "http://127.0.0.1:$peer_port" --initial-advertise-peer-urls "http://127.0.0.1:$peer_port" \
        --initial-cluster "fleet-e2e=http://127.0.0.1:$peer_port" --heartbeat-interval 10 --election-timeout 100 \
        --logger zap --log-level error >>"$scratch/etcd.log" 2>&1 &
    etcd_pid=$!
    local tries=200
    while [ $tries -gt 0 ] && kill -0 "$etcd_pid" 2>/dev/null; do
        if curl -s -m 1 -X POST -d '{}' "http://127.0.0.1:$client_port/v3/maintenance/status" | grep -q version; then
            return 0
        fi
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "etcd did not start:"
    cat "$scratch/etcd.log"
    return 1
}
start_store || exit 1

runs=$scratch/runs
: >"$runs"
printf '#!/bin/sh\necho "$1 $VESK_E2E_HOST $(date +%%Y%%m%%d%%H%%M)" >>"%s"\n' "$runs" >"$scratch/record.sh"
chmod +x "$scratch/record.sh"

# A scheduler's folder: its program, its table of one ordinary line, the
# fleet table of two lines (the same on every host), and its settings.
make_host() {  # make_host DIR HOST PROGRAM RECORD
    local dir=$1 host=$2 record=$4
    mkdir -p "$dir"
    [ "$3" -ef "$dir/$(basename "$3")" ] || cp "$3" "$dir/"
    printf '* * * * "%s ordinary"\r\n' "$record" >"$dir/VeskNT.tab"
    printf '* * * * "%s fleet1"\r\n* * * * "%s fleet2"\r\n' "$record" "$record" >"$dir/VeskNT.fleet.tab"
    printf '[Fleet]\r\nEndpoints=http://127.0.0.1:%s\r\nHost=%s\r\nTimeoutMs=1000\r\n' "$client_port" "$host" \
        >"$dir/VeskNT.ini"
}
# FAKETIME's offset of N seconds.
offset_text() {
    if [ "$1" -ge 0 ]; then echo "+$1"; else echo "$1"; fi
}

pids=()
start_native() {  # start_native DIR HOST FAKETIME
    (cd "$1" && VESK_E2E_HOST=$2 FAKETIME=$3 LD_PRELOAD=$faketime_library exec ./VeskNT -debug) >/dev/null 2>&1 &
    pids+=($!)
    background_pids+=($!)
}
stop_host() {  # stop_host PID
    kill -INT "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# What a host's -status json says, by a Python expression of it as d.
status_of() {  # status_of DIR PROGRAM EXPRESSION
    (cd "$1" && $2 -status json) >"$scratch/status.json" 2>/dev/null
    python3 -c "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8')); print(($3))" "$scratch/status.json"
}
# A due minute of the status, as the runs file writes minutes.
minute_of='(lambda t: t[0:4] + t[5:7] + t[8:10] + t[11:13] + t[14:16])'

# How many runs of LINE the file has in MINUTE (on HOST, or on any).
runs_of() {  # runs_of LINE MINUTE [HOST]
    awk -v line="$1" -v minute="$2" -v host="${3:-}" \
        '$1 == line && $3 == minute && (host == "" || $2 == host) { n++ } END { print n + 0 }' "$runs"
}
# The minute of the faked clock that began `seconds` after the start.
minute_after() {  # minute_after SECONDS
    date -d "@$(( start + offset + $1 ))" +%Y%m%d%H%M
}

if [ "$runner" = native ]; then
    # Every clock two seconds before a minute, by a whole number of seconds;
    # the late host's 40 s behind it.
    now=$(date +%s)
    offset=$(( (60 - now % 60 + 58) % 60 ))
    start=$now
    hosts=(alpha bravo charlie)
    for host in "${hosts[@]}"; do
        make_host "$scratch/$host" "$host" "$copy" "$scratch/record.sh"
        start_native "$scratch/$host" "$host" "$(offset_text $offset)"
    done
    make_host "$scratch/late" late "$copy" "$scratch/record.sh"
    start_native "$scratch/late" late "$(offset_text $(( offset - 40 )))"
    late_pid=${pids[3]}

    # Three minutes shared; the late host stops before the store does, as
    # its third minute comes 40 s after the others'.
    sleep $(( 2 + 120 + 45 - ($(date +%s) - start) ))
    stop_host "$late_pid"
    for n in 0 1 2; do
        minute=$(minute_after $(( 2 + 60 * n )))
        for line in fleet1 fleet2; do
            check "minute $((n + 1)): $line ran exactly once in all" test "$(runs_of $line "$minute")" -eq 1
        done
        for host in "${hosts[@]}"; do
            check "minute $((n + 1)): the ordinary line ran on $host" test "$(runs_of ordinary "$minute" "$host")" -eq 1
        done
        check "minute $((n + 1)): the late host ran no fleet line" \
            test "$(( $(runs_of fleet1 "$minute" late) + $(runs_of fleet2 "$minute" late) ))" -eq 0
    done
    check "the late host found each line held and named who has it" \
        test "$(grep -cE 'Fleet task ".*record\.sh fleet[12]" runs on host "(alpha|bravo|charlie)" this minute\.' \
            "$scratch/late/VeskNT.log")" -eq 6
    won=0
    for host in "${hosts[@]}"; do
        won=$(( won + $(grep -c 'Try to run task ".*record\.sh fleet[12]" - success' "$scratch/$host/VeskNT.log") ))
    done
    check "the three hosts won six claims between them" test "$won" -eq 6

    # The store down for the fourth minute, back before the fifth.
    stop_store
    sleep $(( 2 + 180 + 3 - ($(date +%s) - start) ))
    minute=$(minute_after $(( 2 + 180 )))
    for host in "${hosts[@]}"; do
        check "minute 4: $host's -status json shows each fleet line run nowhere, and why" \
            test "$(status_of "$scratch/$host" ./VeskNT "[(e['run'], e['fleet']['decision'], $minute_of(e['fleet']['due_minute']), 'the store cannot be reached' in e['fleet']['why']) for e in d['fleet_lines']]")" \
            = "[('F1', 'not_run', '$minute', True), ('F2', 'not_run', '$minute', True)]"
    done
    start_store || exit 1
    sleep $(( 2 + 240 + 3 - ($(date +%s) - start) ))
    minute=$(minute_after $(( 2 + 240 )))
    for line in fleet1 fleet2; do
        check "minute 5, the store back: $line ran exactly once in all" test "$(runs_of $line "$minute")" -eq 1
    done
    # Each line ran here on one host, and the two others name that host.
    for host in "${hosts[@]}"; do
        (cd "$scratch/$host" && ./VeskNT -status json) >"$scratch/$host.json" 2>/dev/null
    done
    for n in 0 1; do
        check "minute 5: -status json shows fleet line $((n + 1)) run here on one host, held by it on the others" \
            test "$(python3 - "$minute" "$n" "${hosts[@]}" <<PY
import json, sys
minute, n, hosts = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
seen = {h: json.load(open('$scratch/%s.json' % h, encoding='utf-8'))['fleet_lines'][n]['fleet'] for h in hosts}
here = [h for h, f in seen.items() if f['decision'] == 'ran_here']
others = [f['host'] for h, f in seen.items() if f['decision'] == 'ran_elsewhere']
print(len(here) == 1 and others == here * 2 and all($minute_of(f['due_minute']) == minute for f in seen.values()))
PY
)" = True
    done
    # Started by hand on alpha: it runs there, whoever holds the minute.
    before=$(grep -c '^fleet1 alpha ' "$runs")
    (cd "$scratch/alpha" && ./VeskNT -run F1 -wait) >"$scratch/run.out" 2>&1
    check "-run F1 -wait on alpha ended with the job's exit code 0" test $? -eq 0
    check "and ran the fleet line on alpha" test "$(grep -c '^fleet1 alpha ' "$runs")" -eq $(( before + 1 ))
    check "whose log marks the start by hand, without a claim" \
        grep -q 'Line 1 of the fleet table is started now on this host, without a claim, as ' "$scratch/alpha/VeskNT.log"
    for pid in "${pids[@]:0:3}"; do
        stop_host "$pid"
    done
    minute=$(minute_after $(( 2 + 180 )))
    check "minute 4, the store down: no fleet line ran" \
        test "$(( $(runs_of fleet1 "$minute") + $(runs_of fleet2 "$minute") ))" -eq 0
    check "minute 4: the ordinary line ran on every host" test "$(runs_of ordinary "$minute")" -eq 3
    for host in "${hosts[@]}"; do
        check "minute 4: $host logged why, once for each fleet line" \
            test "$(grep -c 'Fleet task ".*" runs nowhere this minute: the store cannot be reached (http://127\.0\.0\.1:' \
                "$scratch/$host/VeskNT.log")" -eq 2
    done
else
    # The native host's clock 40 s late, so that VeskNT.exe claims first.
    # Both fleet tables hold the same text, so both hosts make the same keys.
    printf '@echo %%1 %%VESK_E2E_HOST%%>>"%s"\r\n' "$(program_path runs)" >"$program_dir/record.cmd"
    make_host "$program_dir" wine "$copy" "cmd /c $(program_path record.cmd)"
    make_host "$scratch/native" native "$native_program" "$scratch/record.sh"
    cp "$program_dir/VeskNT.fleet.tab" "$scratch/native/VeskNT.fleet.tab"
    export VESK_E2E_HOST=wine
    start_program -debug >/dev/null 2>&1
    wine_pid=$program_pid
    for _ in $(seq 1 1200); do
        grep -q 'has being started' "$program_dir/VeskNT.log" 2>/dev/null && break
        sleep 0.1
    done
    # The native host starts at second 45 to 55 of a minute, so that its
    # clock, 40 s late, has its first tick at the next minute, one that
    # VeskNT.exe claims first.
    while [ $(( $(date +%s) % 60 )) -lt 45 ] || [ $(( $(date +%s) % 60 )) -ge 55 ]; do
        sleep 0.5
    done
    start_native "$scratch/native" native -40
    # VeskNT.exe may have had a minute of its own before the native host came
    # up; the two share the minutes from the next one on.
    now=$(date +%s)
    shared_from=$(date -d "@$(( now - now % 60 + 60 ))" +%Y%m%d%H%M)
    # Two minutes, and the late host's second tick 40 s after the second.
    sleep $(( 60 - now % 60 + 60 + 45 ))
    # Started by hand on VeskNT.exe: it runs there without a claim.
    run_program -run F1 -wait >"$scratch/run.out" 2>&1
    check "-run F1 -wait on VeskNT.exe ended with the job's exit code 0" test $? -eq 0
    stop_host "${pids[0]}"
    kill -INT "$wine_pid" 2>/dev/null
    wait "$wine_pid" 2>/dev/null
    wine_log="$program_dir/VeskNT.log"
    check "whose log marks the start by hand, without a claim" \
        grep -q 'Line 1 of the fleet table is started now on this host, without a claim, as ' "$wine_log"
    # Four claims won in the minutes shared, and the start by hand.
    won_lines=$(tr -d '\r' <"$wine_log" | grep 'Try to run task "cmd /c .*record\.cmd fleet[12]" - success')
    won=$(printf '%s\n' "$won_lines" | awk -v from="$shared_from" \
        '{ split($1, d, "."); split($2, t, ":"); if (d[3] d[2] d[1] t[1] t[2] >= from) n++ } END { print n + 0 }')
    check "VeskNT.exe won the two lines in each of the two minutes through WinHTTP, and started one by hand" test "$won" -eq 5
    check "and ran them" test "$(tr -d '\r' <"$runs" | grep -cE '^fleet[12] wine *$')" -eq "$(printf '%s\n' "$won_lines" | grep -c .)"
    check "VeskNT.exe's -status json shows both fleet lines run on this host at their last due minute" \
        test "$(status_of "$program_dir" "wine $copy" "[(e['run'], e['fleet']['decision'], e['fleet']['host']) for e in d['fleet_lines']]")" \
        = "[('F1', 'ran_here', None), ('F2', 'ran_here', None)]"
    check "the native host's shows them held by VeskNT.exe" \
        test "$(status_of "$scratch/native" ./VeskNT "[(e['run'], e['fleet']['decision'], e['fleet']['host']) for e in d['fleet_lines']]")" \
        = "[('F1', 'ran_elsewhere', 'wine'), ('F2', 'ran_elsewhere', 'wine')]"
    check "each host ran its ordinary line" \
        test "$(grep -c '^ordinary native' "$runs")" -ge 2 -a "$(tr -d '\r' <"$runs" | grep -cE '^ordinary wine *$')" -ge 2
    check "the native host found them held by VeskNT.exe" \
        test "$(grep -c 'runs on host "wine" this minute\.' "$scratch/native/VeskNT.log")" -eq 4
    check "and ran none of them" test "$(grep -c 'Try to run task ".*fleet[12]' "$scratch/native/VeskNT.log")" -eq 0
fi
stop_store
if [ $failures -ne 0 ]; then
    for log in "$scratch"/*/VeskNT.log "$program_dir/VeskNT.log"; do
        [ -e "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
    done
    echo "--- runs"; cat "$runs"
fi
finish
