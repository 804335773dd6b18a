#!/usr/bin/env bash
# Faults of the disk and the table, and a load of 10,000 due entries, natively
# on a clock that libfaketime moves (ticks come seconds apart): a full disk
# for the log, the program's directory removed and made anew, a table of
# 50 MB, a sparse table of 2 GB, a sparse settings file of 1 GB and a table
# that every account may write. Each time: no crash, no hang, nothing started
# that the table does not say, and the next tick works.
#   faults_test.sh native PROGRAM     (VESK_TEST_BIN: where test_child is)
set -uo pipefail
test_bin=${VESK_TEST_BIN:?the test programs\' directory}
program_subdir=program  # a directory of its own, which the test removes
source "$(dirname "$0")/e2e_lib.sh" "$@"
child=$test_bin/test_child
ran=$scratch/ran  # outside the program's directory, which the test takes away
mkdir -p "$ran"

# Starts the program in DIR with its clock at second 57 of a minute.
start_faked() {
    local dir=$1
    local offset=$(( 57 - $(date +%s) % 60 ))
    # Never the real clock itself: a moved clock is one that timers do not
    # follow, which the program tells by the offset.
    [ $offset -ne 0 ] || offset=60
    printf '%+d\n' "$offset" >"$scratch/offset"
    (cd "$dir" && LD_PRELOAD=$faketime_library FAKETIME_TIMESTAMP_FILE=$scratch/offset FAKETIME_CACHE_DURATION=1 \
        exec "$dir/VeskNT" -debug >/dev/null 2>&1) &
    program_pid=$!
    background_pids+=("$program_pid")
}
# The next minute: the clock to second 57 of the minute under way.
next_minute() {
    printf '%+d\n' "$(( $(cat "$scratch/offset") + 57 ))" >"$scratch/offset"
}
entry() { printf '* * * * "%s %s 0"\r\n' "$child" "$ran/$1"; }
alive() { kill -0 "$program_pid" 2>/dev/null; }
await_line() {  # await_line FILE TEXT: until FILE holds a line with TEXT, for 10 seconds
    for _ in $(seq 1 100); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
stop() { kill -INT "$program_pid"; wait "$program_pid"; }

# --- A full disk for the log ------------------------------------------------
disk=$scratch/disk
mkdir -p "$disk"
# Room for the program (a sanitized build is several megabytes) and 1 MB more;
# writable by root alone, as a folder whose table runs must be.
disk_kb=$(( $(stat -c %s "$copy") / 1024 + 1024 ))
if mount -t tmpfs -o size=${disk_kb}k,mode=0755 tmpfs "$disk" 2>/dev/null; then
    full_disk="a tmpfs of $disk_kb KB filled up"
else
    full_disk="/dev/full in the log's place (no tmpfs can be mounted here)"
fi
echo "full disk: $full_disk"
cp "$copy" "$disk/VeskNT"
entry full-1 >"$disk/VeskNT.tab"
start_faked "$disk"
check "tick before the disk is full" await_file "$ran/full-1" 10
entry full-2 >"$disk/VeskNT.tab"
if mountpoint -q "$disk"; then
    dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
else
    rm "$disk/VeskNT.log" && ln -s /dev/full "$disk/VeskNT.log"
fi
next_minute
check "with the log's disk full the due command still starts" await_file "$ran/full-2" 10
check "and the scheduler runs on" alive
if [ -e "$disk/filler" ]; then
    rm "$disk/filler"
else
    rm "$disk/VeskNT.log"
fi
entry full-3 >"$disk/VeskNT.tab"
next_minute
check "once there is room the next tick works" await_file "$ran/full-3" 10
check "and is logged" grep -q "full-3 0\" - success." "$disk/VeskNT.log"
stop
check "the stop message follows" grep -q "has beeing stopped" <(tail -1 "$disk/VeskNT.log")
umount "$disk" 2>/dev/null || true

# --- The program's directory removed and restored; a table of 50 MB; load ---
dir=$program_dir
entry dir-1 >"$dir/VeskNT.tab"
# A sparse settings file of 1 GB (4 KB on disk) is not read at all.
truncate -s 1G "$dir/VeskNT.ini"
printf '\r\n[Startup]\r\nRun0=%s %s 0\r\n' "$child" "$ran/sparse-settings" >>"$dir/VeskNT.ini"
start_faked "$dir"
check "a settings file over the limit is not read, and the log says so" await_line "$dir/VeskNT.log" \
    "Settings file not read: its size of $(stat -c %s "$dir/VeskNT.ini") bytes is over the limit of 1048576 bytes."
check "so its startup list does not run" test ! -e "$ran/sparse-settings"
check "tick before the directory goes" await_file "$ran/dir-1" 10
rm -rf "$dir"
next_minute
sleep 4
check "without its directory the scheduler runs on" alive
mkdir -p "$dir"
entry dir-2 >"$dir/VeskNT.tab"
next_minute
check "with the directory back the next tick works" await_file "$ran/dir-2" 10
check "and makes a new log" grep -q "dir-2 0\" - success." "$dir/VeskNT.log"
# The state could not be written while the folder was gone: the new log
# says it is written again, at the first write after the tick.
check "and that the state is written again" await_line "$dir/VeskNT.log" "State file \"$dir/VeskNT.state\" is written again."
check "which holds only that tick and that line, after the lines of the folder made anew, its lock and the table back" \
    test "$(wc -l <"$dir/VeskNT.log")" -eq 5
check "which say that the folder of that name is another" \
    grep -q "^[0-9. :]*The program folder \"$dir/\" was replaced by another folder of that name" \
    <(head -1 "$dir/VeskNT.log")
check "and that the lock of the file now there is held" \
    grep -q "^[0-9. :]*The lock \"$dir/VeskNT.lock\" was removed or replaced; the scheduler holds the lock" \
    <(sed -n 2p "$dir/VeskNT.log")
check "which is there" test -f "$dir/VeskNT.lock"
# The tick without the folder found no table; its line went to the log of
# the folder removed, and the new log says that the table is there again.
check "and that the table is there again" \
    grep -qx "[0-9. :]*Schedule table \"$dir/VeskNT.tab\" is there again\." <(sed -n 3p "$dir/VeskNT.log" | tr -d '\r')

# 50 MB of entries not due at any minute it meets, then one that is due.
line='15 3 * 1 "C:\Tools\backup.exe /daily /target:D:\Backup\Weekly"'
yes "$line" | head -n $(( 50 * 1024 * 1024 / (${#line} + 1) )) >"$dir/VeskNT.tab"
entry big-1 >>"$dir/VeskNT.tab"
check "the table is 50 MB" test "$(stat -c %s "$dir/VeskNT.tab")" -gt $(( 50 * 1000 * 1000 ))
next_minute
check "a 50 MB table is read and its last entry started" await_file "$ran/big-1" 20
check "and nothing else" test "$(grep -c 'Try to run task' "$dir/VeskNT.log")" -eq 2

# A sparse table of 2 GB (4 KB on disk) with a due line at its end is not
# read: the tick says so and starts nothing, and the run goes on.
truncate -s 2G "$dir/VeskNT.tab"
entry sparse-table >>"$dir/VeskNT.tab"
size=$(stat -c %s "$dir/VeskNT.tab")
next_minute
check "a table over the limit is not read, and the tick says so" await_line "$dir/VeskNT.log" \
    "Schedule table not read: its size of $size bytes is over the limit of 67108864 bytes."
check "its due line is not started" test ! -e "$ran/sparse-table"
check "and the scheduler runs on" alive
"$program" -check "$dir/VeskNT.tab" >"$scratch/check.txt"
check "the table check reports it and exits with 1" test $? -eq 1
check "in one line" same_file_content "$scratch/check.txt" \
    "The schedule table $dir/VeskNT.tab is not read: its size of $size bytes is over the limit of 67108864 bytes, so the scheduler logs that at every minute and starts nothing of it"$'\n'

# A table that every account may write runs nothing, and the log says who
# may, once; once it is protected again its entries start.
entry open-1 >"$dir/VeskNT.tab"
chmod 0666 "$dir/VeskNT.tab"
next_minute
check "a table that every account may write is refused, and the log says who may" await_line "$dir/VeskNT.log" \
    "Schedule table \"$dir/VeskNT.tab\" refused: every account may change it, where only the system, the administrators and the scheduler's own account may. Nothing of it starts."
next_minute
sleep 3
check "its due line is not started" test ! -e "$ran/open-1"
check "and the refusal is said once" test "$(grep -c 'refused: every account' "$dir/VeskNT.log")" -eq 1
chmod 0644 "$dir/VeskNT.tab"
next_minute
check "once it is protected again its entry starts" await_file "$ran/open-1" 10
check "and the log says so" grep -q "Schedule table \"$dir/VeskNT.tab\" is protected again" "$dir/VeskNT.log"

# 10,000 due entries in one minute.
mkdir -p "$ran/load"
for i in $(seq 1 10000); do printf '* * * * "%s %s/%d 0"\r\n' "$child" "$ran/load" "$i"; done >"$dir/VeskNT.tab"
next_minute
deadline=$(( $(date +%s) + 120 ))
while [ "$(ls "$ran/load" | wc -l)" -lt 10000 ] && [ "$(date +%s)" -lt $deadline ]; do sleep 0.2; done
check "10,000 due entries all start" test "$(ls "$ran/load" | wc -l)" -eq 10000
tail -n 10000 "$dir/VeskNT.log" | tr -d '\r' >"$scratch/load.log"
for i in $(seq 1 10000); do printf '"%s %s/%d 0" - success.\n' "$child" "$ran/load" "$i"; done >"$scratch/load.expected"
check "each with its launch line, whole and in order" \
    cmp -s <(sed 's/^[0-9. :]*Try to run task //' "$scratch/load.log") "$scratch/load.expected"
entry after-load >"$dir/VeskNT.tab"
next_minute
check "the next tick after the load works" await_file "$ran/after-load" 20
stop
check "and the stop message ends the log" grep -q "has beeing stopped" <(tail -1 "$dir/VeskNT.log")

finish
