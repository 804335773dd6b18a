#!/usr/bin/env bash
# Job output end to end, from the startup list (no minute to wait for), with
# section Jobs' Output in a directory of its own: a job that writes to both
# streams leaves one file with both; one that writes more than OutputMaxKB
# leaves what fits and a note; one that writes nothing leaves none; past
# OutputKeep the oldest file goes; each end line names the file. A second
# scheduler, whose output folder cannot be made, still starts its job and
# says so in one line.
#   job_output_test.sh native|wine PROGRAM    (VESK_TEST_BIN: where job_child is)
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

bin=${VESK_TEST_BIN:?the directory of the test programs}
if [ "$runner" = wine ]; then
    child_name=job_child.exe
    separator='\'
else
    child_name=job_child
    separator=/
fi
cp "$bin/$child_name" "$scratch/"
child=$(program_path "$child_name")

mkdir -p "$program_dir/out"
echo old >"$program_dir/out/20200101-0000-line1.txt"
echo "the administrator's" >"$program_dir/out/notes.txt"
printf '[Startup]\r\nRun0=%s print to-output to-error 0\r\nRun1=%s print a b 5000\r\nRun2=%s exit 0 0\r\n' \
    "$child" "$child" "$child" >"$program_dir/VeskNT.ini"
printf '[Jobs]\r\nLogEnd=1\r\nOutput=out\r\nOutputMaxKB=2\r\nOutputKeep=2\r\n' >>"$program_dir/VeskNT.ini"
: >"$program_dir/VeskNT.tab"

mkdir -p "$scratch/b"
cp "$copy" "$scratch/b/"
echo "a file where the folder would be" >"$scratch/b/blocked"
printf '[Startup]\r\nRun0=%s exit 0 0\r\n[Jobs]\r\nLogEnd=1\r\nOutput=blocked\r\n' "$child" >"$scratch/b/VeskNT.ini"
: >"$scratch/b/VeskNT.tab"

start_program -debug >"$scratch/a.out" 2>&1
a_pid=$program_pid
program_dir_a=$program_dir
program_dir=$scratch/b copy=$scratch/b/$(basename "$copy") start_program -debug >"$scratch/b.out" 2>&1
b_pid=$program_pid
program_dir=$program_dir_a

await_lines() {  # await_lines LOG REGEX COUNT SECONDS
    local tries=$(( $4 * 10 ))
    until [ "$(tr -d '\r' <"$1" 2>/dev/null | grep -cE "$2")" -ge "$3" ] || [ $tries -eq 0 ]; do
        sleep 0.1
        tries=$((tries - 1))
    done
}
await_lines "$program_dir/VeskNT.log" ' ended with exit code 0 after ' 3 60
await_lines "$scratch/b/VeskNT.log" ' ended with exit code 0 after ' 1 60
# Natively the oldest files go once no output has come for 100 ms.
tries=50
while [ -e "$program_dir/out/20200101-0000-line1.txt" ] && [ $tries -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
kill -INT "$a_pid" "$b_pid"
wait "$a_pid" "$b_pid"

log=$(tr -d '\r' <"$program_dir/VeskNT.log")
log_b=$(tr -d '\r' <"$scratch/b/VeskNT.log")
out=$program_dir/out
of() { ls "$out" | grep -E -- "-$1\.txt\$"; }  # the file of a startup key
text_of() { tr -d '\r' <"$out/$(of "$1")"; }
check "the job that writes to both streams leaves one file with both" test "$(text_of Run0)" = $'to-output\nto-error'
# Its lines "a" and "b" end in CR LF on Windows: 6 bytes of its 2048, natively 4.
line_ends=$([ "$runner" = wine ] && echo 6 || echo 4)
check "the job that writes too much leaves what fits" \
    test "$(text_of Run1 | head -n 3)" = "$(printf 'a\nb\n%s' "$(head -c $((2048 - line_ends)) /dev/zero | tr '\0' x)")"
check "and says what it dropped" test "$(text_of Run1 | tail -n 1)" = \
    "[VeskNT: output cut at 2048 bytes; $((line_ends + 5000 - 2048)) more bytes were dropped]"
check "the job that writes nothing leaves no file" test -z "$(of Run2)"
check "the oldest file goes past OutputKeep" test ! -e "$out/20200101-0000-line1.txt"
check "a file of another name stays" test -e "$out/notes.txt"
check "the end line names the file" grep -qF "print to-output to-error 0\" ended with exit code 0 after" <<<"$log"
check "... as the path of the file" \
    grep -qF "s; its output is in \"$(program_path "out$separator$(of Run0)")\"." <<<"$log"
check "the silent job's end line names none" grep -qE 'exit 0 0" ended with exit code 0 after [0-9.]+ s\.$' <<<"$log"
check "a folder that cannot be made is one line" test "$(grep -c 'Job output cannot be kept in ' <<<"$log_b")" -eq 1
check "and the job starts without it" grep -q 'exit 0 0" ended with exit code 0 after' <<<"$log_b"
[ $failures -eq 0 ] || { ls -l "$out"; echo "--- log"; echo "$log"; echo "$log_b"; }
finish
