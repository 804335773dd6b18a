#!/usr/bin/env bash
# VeskNT -run end to end: the real command asks the real scheduler (debug
# mode) of its folder to start an entry now, natively and under Wine:
#  - with no scheduler running, and (natively) with the socket a killed run left;
#  - a line started, as the scheduler's account, in its folder and with its
#    environment (natively read back from /proc), its start marked in the log
#    with who asked; again while it runs, with Overlap=skip; a line that is no
#    entry and one the table does not have; -wait for a job that exits with 3
#    and for one whose output is kept, with its end line; RunK, and RunK once
#    the settings were edited (the scheduler starts what it read at its start);
#  - natively: a line changed since the scheduler read it (a deploy's folder
#    put in place between minutes); the account vesk-other, which the socket
#    keeps out and, with the socket opened to all, the scheduler refuses; and
#    a listener of vesk-other's in the socket's place (a link, a hard link, a
#    hard link that root owns), which the command refuses and sends nothing;
#  - under Wine: another name of the folder (C: and Z:) meets the same pipe;
#    a pipe of the name made first by another program keeps the scheduler
#    from listening, and the command refuses it and sends it nothing.
#   run_now_test.sh native|wine PROGRAM     (VESK_TEST_BIN: the test programs)
set -uo pipefail
program_subdir=program  # so that a deploy can put another folder in its place
source "$(dirname "$0")/e2e_lib.sh" "$@"
bin=${VESK_TEST_BIN:?the directory of the test programs}
chmod 0755 "$scratch"  # the second account may reach what is its to reach

if [ "$runner" = wine ]; then
    cp "$bin/job_child.exe" "$bin/pipe_squatter.exe" "$scratch/"
    job_child=$(program_path job_child.exe)
else
    cp "$bin/job_child" "$bin/request_listener" "$scratch/"
    job_child=$scratch/job_child
fi
stamp='[0-9][0-9]\.[0-9][0-9]\.20[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] '
escaped() { printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g'; }
await_line() {  # await_line REGEX SECONDS: a line of the log, after its timestamp
    local tries=$(( $2 * 10 ))
    until tr -d '\r' <"$program_dir/VeskNT.log" 2>/dev/null | grep -qE "^$stamp$1\$"; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || { echo "not in the log:"; cat "$program_dir/VeskNT.log" 2>/dev/null; return 1; }
        sleep 0.1
    done
}
in_log() { tr -d '\r' <"$program_dir/VeskNT.log" | grep -qE "^$stamp$1\$"; }

# The command, from a folder of its own and with an environment of its own,
# unlike the scheduler's; its output in $out, its status in $status.
mkdir -p "$scratch/elsewhere"
out=$scratch/run.out
ask() {
    if [ "$runner" = wine ]; then
        (cd "$scratch/elsewhere" && VESK_E2E_MARK=command exec wine "$copy" -run "$@") >"$out" 2>&1 &
    else
        (cd "$scratch/elsewhere" && VESK_E2E_MARK=command exec "$copy" -run "$@") >"$out" 2>&1 &
    fi
    asker=$!
    wait "$asker"
    status=$?
}
said() { tr -d '\r' <"$out" | grep -qE "$1" || { echo "said: $(cat "$out")"; false; }; }

# Line 2 exits with 3; line 3 runs until it is ended; line 4 is no entry;
# line 5 writes to its output. Minute 75 never comes: they start when asked.
hang=$scratch/hang.pid
if [ "$runner" = wine ]; then hang_arg=$(program_path hang.pid); else hang_arg=$hang; fi
{
    printf '# started when asked, never at a minute\r\n'
    printf '75 * * * "%s exit 3 0"\r\n' "$job_child"
    printf '75 * * * "%s hang %s"\r\n' "$job_child" "$hang_arg"
    printf '75 * * *\r\n'
    printf '75 * * * "%s print said-out said-err 0"\r\n' "$job_child"
} >"$program_dir/VeskNT.tab"
printf '[Startup]\r\nRun1=%s exit 0 0\r\n[Jobs]\r\nOverlap=skip\r\nLogEnd=1\r\nOutput=Output\r\n' "$job_child" \
    >"$program_dir/VeskNT.ini"

ask 3
check "with no scheduler running: status 81" test $status -eq 81
check "and it says so" said "^No scheduler runs from .*, so nothing was started\.$"
check "and nothing ran" test ! -e "$hang"

start_scheduler() {
    rm -f "$program_dir/VeskNT.log"
    VESK_E2E_MARK=scheduler start_program -debug >"$scratch/debug.out" 2>&1
    scheduler_pid=$program_pid
    # The startup list runs once the scheduler listens.
    await_line "Try to run task \"$(escaped "$job_child") exit 0 0\" - success\." 30
}

if [ "$runner" = native ]; then
    # A killed run leaves its socket behind; the next one removes it.
    start_scheduler
    check "the scheduler makes its socket, for its account alone" \
        test "$(stat -c '%F %a %U' "$program_dir/VeskNT.sock")" = "socket 600 root"
    kill -KILL "$scheduler_pid"
    wait "$scheduler_pid" 2>/dev/null
    check "a killed scheduler leaves its socket" test -S "$program_dir/VeskNT.sock"
    ask 3
    check "which answers no one: status 81" test $status -eq 81
    check "and nothing ran" test ! -e "$hang"
fi

start_scheduler
check "the log says nothing of requests that it cannot take" bash -c "! grep -q 'cannot be taken' '$program_dir/VeskNT.log'"

ask 3
check "a line asked for: status 0" test $status -eq 0
check "it says what started" said "^Started line 3 of .*VeskNT\.tab: \"$(escaped "$job_child") hang $(escaped "$hang_arg")\"\.$"
check "and it runs" await_file "$hang" 20
if [ "$runner" = native ]; then
    asker_line="root \(uid 0, pid $asker\)"
else
    asker_line=".+\\\\root \(pid [0-9]+\)"
fi
marked_before_report() {
    tr -d '\r' <"$program_dir/VeskNT.log" | grep -A1 -E "Line 3 of the table is started now, as $asker_line asked\." |
        tail -1 | grep -qE "Try to run task \"$(escaped "$job_child") hang .*\" - success\.$"
}
check "the log marks it with who asked, before its launch report" marked_before_report
if [ "$runner" = native ]; then
    job=$(cat "$hang")
    check "it runs in the scheduler's folder, not the command's" \
        test "$(readlink "/proc/$job/cwd")" = "$program_dir"
    check "with the scheduler's environment" grep -qz '^VESK_E2E_MARK=scheduler$' "/proc/$job/environ"
    check "as the scheduler's account" test "$(stat -c %u "/proc/$job")" = "$(stat -c %u "/proc/$scheduler_pid")"
fi

ask 3
check "asked again while it runs, with Overlap=skip: status 87" test $status -eq 87
check "it says so" said "^Did not start line 3 of .*: its job still runs since [0-9.]{10} [0-9:]{8}, and Overlap=skip"
check "and so does the log" await_line "Task \"$(escaped "$job_child") hang .*\" not started: still running since .*" 5

ask 4
check "a line that is no entry: status 85" test $status -eq 85
check "it says so" said "^The scheduler reads line 4 of .* as no entry"
check "and so does the log" in_log "A request of .* to start line 4 now is refused: the line is not an entry\."
ask 9
check "a line the table does not have: status 84" test $status -eq 84
check "it says so" said "^.*VeskNT\.tab has no line 9, so nothing was asked\.$"

ask 2 -wait
check "-wait for a job that exits with 3: status 3" test $status -eq 3
check "it says how it ended" said "^It ended with exit code 3 after [0-9]+\.[0-9]{3} s\.$"
check "and the log has its end line, as section Jobs asks" \
    await_line "Task \"$(escaped "$job_child") exit 3 0\" ended with exit code 3 after [0-9.]+ s\." 5

ask 5 -WAIT
check "-wait for a job whose output is kept: status 0" test $status -eq 0
check "it says where the output is" said "^It ended with exit code 0 after [0-9.]+ s; its output is in \".*-line5\.txt\"\.$"
output=$(ls "$program_dir"/Output/*-line5.txt 2>/dev/null | head -1)
check "the output is in the file of line 5" grep -q said-out "$output"

ask Run1 -wait
check "RunK: status 0" test $status -eq 0
check "it says what started" said "^Started Run1 of .*VeskNT\.ini: \"$(escaped "$job_child") exit 0 0\"\.$"
check "the log names the key" in_log "Run1 of the startup list is started now, as .* asked\."
printf '[Startup]\r\nRun1=%s exit 4 0\r\n' "$job_child" >"$program_dir/VeskNT.ini"
ask Run1
check "RunK edited since the start: status 86" test $status -eq 86
check "it says that the settings count from a start" said "^The scheduler read Run1 of .* otherwise at its start"
ask Run2
check "a key without a value: status 84" test $status -eq 84

if [ "$runner" = native ]; then
    # A deploy puts another folder in place between minutes, its table
    # changed; the scheduler still reads the one it holds until the next
    # minute. A second name of the socket lets the command in the new folder
    # reach it.
    mv "$program_dir" "$scratch/held" && mkdir "$program_dir" && chmod 0755 "$program_dir"
    cp "$scratch/held/VeskNT" "$program_dir/"
    ln "$scratch/held/VeskNT.sock" "$program_dir/VeskNT.sock"
    sed 's/exit 3 0/exit 5 0/' "$scratch/held/VeskNT.tab" >"$program_dir/VeskNT.tab"
    ask 2
    check "a line changed since the scheduler read it: status 86" test $status -eq 86
    check "it says so" said "^The scheduler reads line 2 of .* otherwise now: it changed as it was asked for"
    check "and so does the log" grep -qE "to start line 2 now is refused: the line is not what the scheduler reads now\." \
        "$scratch/held/VeskNT.log"
    rm -rf "$program_dir" && mv "$scratch/held" "$program_dir"

    if getent passwd vesk-other >/dev/null && command -v runuser >/dev/null && [ "$(id -u)" -eq 0 ]; then
        other_ask() {
            (cd "$scratch/elsewhere" && exec runuser -u vesk-other -- "$copy" -run "$@") >"$out" 2>&1
            status=$?
        }
        other_ask 2
        check "another account, which the socket keeps out: status 82" test $status -eq 82
        check "it says who may ask" said "takes requests only from the system \(natively root\), the administrators"
        chmod 0666 "$program_dir/VeskNT.sock"
        other_ask 2
        check "with the socket open to all, the scheduler refuses it: status 82" test $status -eq 82
        check "and its log names it" \
            in_log "A request of vesk-other \(uid $(id -u vesk-other), pid [0-9]+\) is refused: only the system, the administrators and the scheduler's own account may ask\."
        check "nothing of it started" bash -c "! grep -q 'Line 2 of the table is started now, as vesk-other' '$program_dir/VeskNT.log'"
        chmod 0600 "$program_dir/VeskNT.sock"
    else
        echo "skipped: the account vesk-other (tools/setup makes it, as root)"
    fi
fi

kill -INT "$scheduler_pid"
wait "$scheduler_pid"
check "the scheduler stops as ever" grep -q "has beeing stopped" <(tail -1 "$program_dir/VeskNT.log")
[ "$runner" = native ] && check "and removes its socket" test ! -e "$program_dir/VeskNT.sock"
if [ "$runner" = native ]; then
    kill "$(cat "$hang")" 2>/dev/null
else
    hang_job=$(cat "$hang" | tr -d '\r\n')
    wine taskkill /F /PID "$hang_job" >/dev/null 2>&1 || true
fi

if [ "$runner" = native ] && getent passwd vesk-other >/dev/null && [ "$(id -u)" -eq 0 ]; then
    # A listener of another account's, which the command is led to: by a
    # link, by a second name of its socket, and by one that root owns.
    other=$(mktemp -d "$scratch/other.XXXXXX")
    chown vesk-other "$other"
    for kind in link "hard link" "hard link owned by root"; do
        rm -f "$other/listening" "$other/record" "$other/record.ready" "$program_dir/VeskNT.sock"
        runuser -u vesk-other -- "$scratch/request_listener" "$other" listening "$other/record" &
        listener=$!
        background_pids+=("$listener")
        await_file "$other/record.ready" 10
        case $kind in
        link) ln -s "$other/listening" "$program_dir/VeskNT.sock" ;;
        "hard link") ln "$other/listening" "$program_dir/VeskNT.sock" ;;
        *) ln "$other/listening" "$program_dir/VeskNT.sock" && chown root "$program_dir/VeskNT.sock" ;;
        esac
        ask 3
        check "a listener of another account behind a $kind: status 83" test $status -eq 83
        if [ "$kind" = link ]; then
            check "it says what lies there instead" said "is no socket but something of root, so nothing was sent"
            kill "$listener" 2>/dev/null
            wait "$listener" 2>/dev/null
        else
            check "it says what answers instead" said "is not its scheduler but process [0-9]+ of vesk-other"
            wait "$listener"
            check "and sends it nothing" test "$(cat "$other/record")" = 0
        fi
        check "nor takes its forged start for one" bash -c "! grep -q '^Started' '$out'"
    done
    rm -f "$program_dir/VeskNT.sock"
fi

if [ "$runner" = wine ]; then
    # Another name of the folder: in the prefix's drive C:, started by its C:
    # path and asked from its Z: path.
    drive_c=$WINEPREFIX/drive_c
    named=$(mktemp -d "$drive_c/vesk-run.XXXXXX")
    cp "$copy" "$named/"
    printf '75 * * * "%s exit 0 0"\r\n' "$job_child" >"$named/VeskNT.tab"
    c_path="C:\\$(basename "$named")\\VeskNT.exe"
    (cd "$named" && exec wine "$c_path" -debug) >/dev/null 2>&1 &
    named_pid=$!
    background_pids+=("$named_pid")
    for _ in $(seq 1 100); do grep -q "has being started" "$named/VeskNT.log" 2>/dev/null && break; sleep 0.1; done
    sleep 1
    (cd "$scratch/elsewhere" && exec wine "$named/VeskNT.exe" -run 1) >"$out" 2>&1
    status=$?
    check "asked by another name of its folder (Z: for C:): status 0" test $status -eq 0
    check "the scheduler of the folder started it" grep -q "Line 1 of the table is started now" "$named/VeskNT.log"
    kill -INT "$named_pid"
    wait "$named_pid"
    rm -rf "$named"

    # A pipe of the name made first by another program.
    rm -f "$program_dir/VeskNT.log"
    (cd "$scratch" && exec wine "$scratch/pipe_squatter.exe" "$(program_path program)" "$(program_path squat)") \
        >/dev/null 2>&1 &
    squatter=$!
    background_pids+=("$squatter")
    await_file "$scratch/squat.ready" 20
    start_program -debug >"$scratch/debug.out" 2>&1
    scheduler_pid=$program_pid
    check "the scheduler of a folder whose pipe another made first says it cannot take requests" \
        await_line "Requests to start an entry now \(VeskNT -run\) cannot be taken: .*" 30
    ask 3
    check "and the command refuses what answers: status 83" test $status -eq 83
    check "naming it" said "is not its scheduler but process [0-9]+ of .* \(.*pipe_squatter\.exe\), so nothing was sent to it\.$"
    wait "$squatter"
    check "it sent it nothing" test "$(tr -d '\r' <"$scratch/squat")" = 0
    check "nor takes its forged start for one" bash -c "! grep -q '^Started' '$out'"
    check "and nothing ran" bash -c "! grep -q 'is started now' '$program_dir/VeskNT.log'"
    kill -INT "$scheduler_pid"
    wait "$scheduler_pid"
fi

finish
