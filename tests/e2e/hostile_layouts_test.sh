#!/usr/bin/env bash
# Hostile layouts natively, each set up by a second account (vesk-other,
# which tools/setup makes) against the scheduler run by root, on a clock that
# libfaketime moves (ticks come seconds apart):
#  - links (to root's files outside, to a terminal), fifos and folders put in
#    place of the table, the settings, the log, a renamed log and the lock of
#    a folder that account may write (sticky, as /tmp); the scheduler runs in
#    a session of its own, as a daemon does, and the terminal's hang-up;
#  - the program folder swapped from its parent by that account;
#  - a deploy's rename by root, followed at the next tick;
#  - the lock removed, and replaced, under a running scheduler;
#  - root's leftover lock with the folder's owner running.
# For each: nothing outside the folder is created, changed or removed,
# nothing runs that should not, no job runs twice, and the log (the system
# log, for the log itself) says what was refused. In a mount namespace of its
# own with a /dev of its own: a stand-in system logger on /dev/log, and a
# devpts instance of its own for the terminal. Skipped (77) where that cannot
# be had.
#   hostile_layouts_test.sh native PROGRAM     (VESK_TEST_BIN: where log_listener is)
set -uo pipefail
if [ -z "${VESK_OWN_DEV:-}" ]; then
    if [ "$(id -u)" -ne 0 ] || ! getent passwd vesk-other >/dev/null || ! command -v runuser >/dev/null ||
        ! command -v script >/dev/null || ! unshare --mount --propagation private true 2>/dev/null; then
        echo "skipped: needs root, the account vesk-other (tools/setup makes it), runuser, script and a mount namespace"
        exit 77
    fi
    exec unshare --mount --propagation private env VESK_OWN_DEV=1 bash -c '
        mount -t tmpfs -o mode=755 none /dev && mkdir /dev/pts &&
        mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts /dev/pts && ln -s pts/ptmx /dev/ptmx &&
        mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 && mknod -m 666 /dev/urandom c 1 9 &&
        mknod -m 666 /dev/tty c 5 0 && ln -s /proc/self/fd /dev/fd &&
        exec bash "$0" "$@"' "$0" "$@"
fi
test_bin=${VESK_TEST_BIN:?the test programs\' directory}
source "$(dirname "$0")/e2e_lib.sh" "$@"
chmod 0755 "$scratch"  # the second account may reach what is its to reach

received=$scratch/received
"$test_bin/log_listener" /dev/log "$received" &
background_pids+=("$!")
await_file /dev/log 5 || { echo "the stand-in logger did not start"; exit 1; }

as_other() { runuser -u vesk-other -- "$@"; }
ran=$scratch/ran
mkdir -p "$ran"
# A job that appends its word to a file, so that a run twice shows.
append=$scratch/append
printf '#!/bin/sh\necho "$1" >>"$2"\n' >"$append"
chmod 0755 "$append"
job() { printf '* * * * "%s %s %s"\r\n' "$append" "$1" "$ran/$2"; }
# Root's own files outside every program folder, which nothing may touch.
outside=$scratch/outside
mkdir -p "$outside"
printf 'root own\n' >"$outside/file"
job outside-ran outside >"$outside/VeskNT.tab"
chmod 0644 "$outside/file" "$outside/VeskNT.tab"

offset=$scratch/offset
# The clock to second 57 of the minute under way, for the programs started next.
clock_at_57() {
    local seconds=$(( 57 - $(date +%s) % 60 ))
    [ $seconds -ne 0 ] || seconds=60
    printf '%+d\n' "$seconds" >"$offset"
    chmod 0644 "$offset"
}
next_minute() { printf '%+d\n' "$(( $(cat "$offset") + 57 ))" >"$offset"; }
# Starts the copy in DIR as root in the background, in a session of its own,
# as a daemon runs; `program_pid` is its pid, its console in $scratch/console.
start_in() {
    (cd "$1" && exec setsid env LD_PRELOAD="$faketime_library" FAKETIME_TIMESTAMP_FILE="$offset" \
        FAKETIME_CACHE_DURATION=1 "$1/VeskNT" -debug) >"$scratch/console" 2>&1 &
    program_pid=$!
    background_pids+=("$program_pid")
}
stop() { kill -INT "$1"; wait "$1"; }
await_line() {  # await_line FILE TEXT: until FILE holds a line with TEXT, for 10 seconds
    for _ in $(seq 1 100); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    echo "no line with: $2"
    return 1
}
# What lies outside DIR in the scratch folder, but for the logger's and the
# jobs' files and the clock.
outside_of() {
    find "$scratch" -mindepth 1 -path "$1" -prune -o -path "$ran" -prune -o -path "$received" -prune -o -path "$offset" -prune \
        -o -path "$scratch/console" -prune -o -path "$scratch/pty.*" -prune -o -printf '%p %s %T@ %m %u\n' | sort
}
only="where only the system, the administrators and the scheduler's own account may"
cp "$copy" "$scratch/VeskNT.copy"

# --- Links, a terminal, fifos and folders planted by the second account ----
# A terminal: a pty that `script` holds, its output recorded, and hung up
# once the scheduler has looked at the names that lead to it.
for kind in link terminal fifo folder; do
    echo "--- $kind"
    dir=$scratch/shared-$kind
    mkdir -m 1777 "$dir"
    cp "$scratch/VeskNT.copy" "$dir/VeskNT"
    script -qfc "sleep 120" "$scratch/pty.$kind" </dev/null >/dev/null 2>&1 &
    terminal_holder=$!
    background_pids+=("$terminal_holder")
    terminal=""
    for _ in $(seq 1 50); do
        inner=$(pgrep -P "$terminal_holder" | head -1)
        terminal=$(readlink "/proc/$inner/fd/0" 2>/dev/null)
        case $terminal in /dev/pts/*) break ;; esac
        sleep 0.1
    done
    check "a terminal of its own ($terminal)" test -c "$terminal"
    for name in VeskNT.tab VeskNT.ini VeskNT.log VeskNT.log.1; do
        case $kind in
        link) target=$outside/file; [ "$name" = VeskNT.tab ] && target=$outside/VeskNT.tab
              as_other ln -s "$target" "$dir/$name" ;;
        terminal) as_other ln -s "$terminal" "$dir/$name" ;;
        fifo) as_other mkfifo "$dir/$name" ;;
        folder) as_other mkdir "$dir/$name" ;;
        esac
    done
    before=$(outside_of "$dir")
    planted=$(cd "$dir" && stat -c '%n %F %U %i' VeskNT.tab VeskNT.ini VeskNT.log VeskNT.log.1)
    : >"$received"
    clock_at_57
    start_in "$dir"
    case $kind in
    link) found_table="vesk-other may change the link \"$dir/VeskNT.tab\" on its way, $only"
          found_settings="vesk-other may change the link \"$dir/VeskNT.ini\" on its way, $only"
          found_log="it is a link, not a plain file" ;;
    terminal) found_table="it is a device, not a plain file"; found_settings=$found_table
              found_log="it is a link, not a plain file" ;;
    fifo) found_table="it is a pipe, not a plain file"; found_settings=$found_table; found_log=$found_table ;;
    folder) found_table="it is a folder, not a plain file"; found_settings=$found_table; found_log=$found_table ;;
    esac
    check "the settings are refused, and the system log says so" \
        await_line "$received" "Settings file \"$dir/VeskNT.ini\" refused: $found_settings"
    check "the log is refused, and the system log says so" \
        await_line "$received" "Activity log \"$dir/VeskNT.log\" refused: $found_log. The log's lines are lost while it is there."
    check "the table is refused at the tick, and the system log says so" \
        await_line "$received" "Schedule table \"$dir/VeskNT.tab\" refused: $found_table"
    kill -TERM "$terminal_holder" 2>/dev/null  # the terminal's hang-up
    wait "$terminal_holder" 2>/dev/null
    next_minute
    sleep 3.5
    check "the scheduler lives on past the hang-up and the next tick" kill -0 "$program_pid"
    stop "$program_pid"
    check "and stops as ever" test $? -eq 0
    check "nothing of root's table outside ran" test ! -e "$ran/outside"
    check "nothing reached the terminal" bash -c "! grep -q 'Vesk\|refused\|Try to run' '$scratch/pty.$kind'"
    check "each refusal is said once" \
        test "$(grep -c 'refused' "$received")" -eq 3
    check "what was planted is as it was" \
        test "$planted" = "$(cd "$dir" && stat -c '%n %F %U %i' VeskNT.tab VeskNT.ini VeskNT.log VeskNT.log.1)"
    [ "$kind" = folder ] && check "and the folders are empty" test -z "$(find "$dir"/VeskNT.* -mindepth 1)"
    check "nothing outside the folder was created, changed or removed" \
        diff <(printf '%s\n' "$before") <(outside_of "$dir")
    check "root's file outside is as it was" test "$(cat "$outside/file")" = "root own"
    check "the folder holds only the program, the lock, the state and what was planted" \
        test "$(LC_ALL=C ls "$dir" | tr '\n' ' ')" = "VeskNT VeskNT.ini VeskNT.lock VeskNT.log VeskNT.log.1 VeskNT.state VeskNT.tab "
done

# The same in place of the lock: the scheduler does not start, and says what
# to remove.
for kind in link fifo folder; do
    dir=$scratch/lock-$kind
    mkdir -m 1777 "$dir"
    cp "$scratch/VeskNT.copy" "$dir/VeskNT"
    case $kind in
    link) as_other ln -s "$outside/file" "$dir/VeskNT.lock"; reason="Too many levels of symbolic links (errno 40)" ;;
    fifo) as_other mkfifo "$dir/VeskNT.lock"; reason="Invalid argument (errno 22)" ;;
    folder) as_other mkdir "$dir/VeskNT.lock"; reason="Is a directory (errno 21)" ;;
    esac
    before=$(outside_of "$dir")
    (cd "$dir" && timeout 10 "$dir/VeskNT" -debug) >"$scratch/console" 2>&1
    status=$?
    check "a $kind in the lock's place keeps the scheduler from starting" test $status -eq 1
    check "and it says why and what to remove" same_file_content "$scratch/console" "Debugging Vesk Schedule Service.
The lock $dir/VeskNT.lock, which keeps a second scheduler out, cannot be had ($reason), so this one does not start.
It may have been left by another account's run: once no scheduler runs from $dir/, remove $dir/VeskNT.lock, and this one can start.
"
    check "and writes no log" test ! -e "$dir/VeskNT.log"
    check "and changes nothing outside the folder" test "$before" = "$(outside_of "$dir")"
done

# --- The program folder swapped from its parent by the second account ------
parent=$scratch/parent
mkdir "$parent"
chown vesk-other: "$parent"
dir=$parent/program
mkdir "$dir"
cp "$scratch/VeskNT.copy" "$dir/VeskNT"
job root-job swap >"$dir/VeskNT.tab"
clock_at_57
start_in "$dir"
check "a table whose folder the second account may rename from its parent is refused, and the log names that folder" \
    await_line "$dir/VeskNT.log" "Schedule table \"$dir/VeskNT.tab\" refused: vesk-other may change the folder \"$parent\", $only. Nothing of it starts."
as_other mv "$dir" "$parent/old"
as_other mkdir "$dir"
job their-job swap | as_other tee "$dir/VeskNT.tab" >/dev/null
before=$(outside_of "$parent")
next_minute
check "the folder put in its place is followed at the next tick, and the log says so" \
    await_line "$dir/VeskNT.log" "The program folder \"$dir/\" was replaced by another folder of that name"
check "and refused too" \
    await_line "$dir/VeskNT.log" "Schedule table \"$dir/VeskNT.tab\" refused: vesk-other may change it, $only."
stop "$program_pid"
check "nothing of either table ran" test ! -e "$ran/swap"
check "the log made in the second account's folder is root's, and no group's to read" \
    test "$(stat -c '%U %G %a' "$dir/VeskNT.log")" = "root root 640"
check "nothing beside the folders was created, changed or removed" test "$before" = "$(outside_of "$parent")"

# --- A deploy's rename, by root ---------------------------------------------
deploy=$scratch/deploy
mkdir -p "$deploy/current"
cp "$scratch/VeskNT.copy" "$deploy/current/VeskNT"
job v1 deploy >"$deploy/current/VeskNT.tab"
clock_at_57
start_in "$deploy/current"
first=$program_pid
check "the first release runs" await_file "$ran/deploy" 10
mkdir "$deploy/new"
cp "$scratch/VeskNT.copy" "$deploy/new/VeskNT"
job v2 deploy >"$deploy/new/VeskNT.tab"
mv "$deploy/current" "$deploy/old"
mv "$deploy/new" "$deploy/current"
next_minute
check "a deploy's rename is followed at the next tick" \
    await_line "$deploy/current/VeskNT.log" "The program folder \"$deploy/current/\" was replaced by another folder of that name"
check "its lock is made and held" \
    await_line "$deploy/current/VeskNT.log" "The lock \"$deploy/current/VeskNT.lock\" was removed or replaced; the scheduler holds the lock of the file now there."
check "and its table runs" await_line "$deploy/current/VeskNT.log" "v2 $ran/deploy\" - success."
(cd "$deploy/current" && timeout 10 ./VeskNT -debug) >"$scratch/console" 2>&1
check "a second scheduler of the new release does not start" test $? -eq 1
check "and says that another runs" grep -q "^Another scheduler runs from $deploy/current/, so this one does not start.$" "$scratch/console"
stop "$first"
check "each release ran once a minute: v1, then v2" test "$(tr '\n' ' ' <"$ran/deploy")" = "v1 v2 "
check "the old release's log kept its own lines" test "$(grep -c 'Try to run task' "$deploy/old/VeskNT.log")" -eq 1

# --- The lock removed, and replaced, under a running scheduler --------------
dir=$scratch/locked
mkdir "$dir"
cp "$scratch/VeskNT.copy" "$dir/VeskNT"
job tick locked >"$dir/VeskNT.tab"
clock_at_57
start_in "$dir"
first=$program_pid
check "the first tick runs" await_file "$ran/locked" 10
rm "$dir/VeskNT.lock"
next_minute
check "a lock removed under the scheduler is made anew at the next tick" \
    await_line "$dir/VeskNT.log" "The lock \"$dir/VeskNT.lock\" was removed or replaced; the scheduler holds the lock of the file now there."
(cd "$dir" && timeout 10 ./VeskNT -debug) >"$scratch/console.second" 2>&1
check "so a second scheduler started then does not run" test $? -eq 1
check "and says so" grep -q "^Another scheduler runs from $dir/, so this one does not start.$" "$scratch/console.second"
rm "$dir/VeskNT.lock"
(cd "$dir" && exec env LD_PRELOAD="$faketime_library" FAKETIME_TIMESTAMP_FILE="$offset" FAKETIME_CACHE_DURATION=1 \
    ./VeskNT -debug) >"$scratch/console.second" 2>&1 &
second=$!
background_pids+=("$second")
check "a second scheduler started after the lock was removed again runs" \
    await_line "$dir/VeskNT.log" "Vesk service has being started."
sleep 1.5  # its start is done before the next minute comes
next_minute
check "at the next tick the first sees the lock replaced, held by the second, and stops" \
    await_line "$dir/VeskNT.log" "The lock \"$dir/VeskNT.lock\" was removed or replaced, and another scheduler holds the file now there, so this one stops."
wait "$first"
check "with status 1" test $? -eq 1
sleep 1
stop "$second"
check "every minute's job ran once" test "$(tr '\n' ' ' <"$ran/locked")" = "tick tick tick "

# --- Root's leftover lock, with the folder's owner running ------------------
home=$scratch/home
mkdir "$home"
cp "$scratch/VeskNT.copy" "$home/VeskNT"
printf '[Startup]\r\nRun0=%s started %s\r\n' "$append" "$home/ran" >"$home/VeskNT.ini"
chown -R vesk-other: "$home"
(cd "$home" && exec "$home/VeskNT" -debug) >/dev/null 2>&1 &
root_run=$!
background_pids+=("$root_run")
check "root runs from the folder once" await_line "$home/VeskNT.log" "has being started"
stop "$root_run"
check "and leaves its lock, for root alone" test "$(stat -c '%U %a' "$home/VeskNT.lock")" = "root 600"
(cd "$home" && as_other timeout 10 "$home/VeskNT" -debug) >"$scratch/console" 2>&1
check "the folder's owner's run does not start while it is there" test $? -eq 1
check "and says exactly what to remove" same_file_content "$scratch/console" "Debugging Vesk Schedule Service.
The lock $home/VeskNT.lock, which keeps a second scheduler out, cannot be had (Permission denied (errno 13)), so this one does not start.
It may have been left by another account's run: once no scheduler runs from $home/, remove $home/VeskNT.lock, and this one can start.
"
as_other rm -f "$home/VeskNT.lock"
(cd "$home" && exec setpriv --reuid=vesk-other --regid=vesk-other --clear-groups "$home/VeskNT" -debug) \
    >/dev/null 2>&1 &
owner_run=$!
background_pids+=("$owner_run")
check "once it is removed as said, the owner's run starts" await_file "$home/ran" 10
check "and holds a lock of its own" test "$(stat -c '%U %a' "$home/VeskNT.lock")" = "vesk-other 600"
kill -INT "$owner_run"

finish
