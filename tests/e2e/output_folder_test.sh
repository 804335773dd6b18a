#!/usr/bin/env bash
# The folder of job output end to end, each case a program folder of its own
# in the scratch directory:
#  - a restart within the same minute keeps the output of both runs;
#  - an output folder whose path leaves no room for the longest name of its
#    files is refused once, at the start, and one a character shorter is
#    used, its files named whole; a program folder whose renamed logs' names
#    would not fit says so once and writes every line to the log;
#  - as root, with the second account vesk-other (tools/setup makes it): its
#    folder as the output folder, and a link in the folder's place, are each
#    refused with one line, and nothing is made where the link leads (under
#    Wine a Unix link shows as a reparse point in its parent's listing);
#  - as root: a full tmpfs for the output: the file ends with the note once
#    room is made, and the log says it once;
#  - natively: a burst of 1000 starts at one minute with OutputKeep=100
#    keeps the last 100 started.
#   output_folder_test.sh native|wine PROGRAM    (VESK_TEST_BIN: where job_child is)
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

bin=${VESK_TEST_BIN:?the directory of the test programs}
if [ "$runner" = wine ]; then
    child_name=job_child.exe
    separator='\'
    longest_path=259  # MAX_PATH less its NUL
else
    child_name=job_child
    separator=/
    longest_path=511  # the program's own
fi
cp "$bin/$child_name" "$scratch/"
child=$(program_path "$child_name")
longest_name=99991231-2359-fleet4294967295-9999.txt
stamp='[0-9]{2}\.[0-9]{2}\.20[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '

# A program folder DIR (made, with the program) and its settings.
program_folder() {  # program_folder DIR SETTINGS
    mkdir -p "$1"
    cp "$copy" "$1/"
    printf '%s' "$2" >"$1/VeskNT.ini"
    : >"$1/VeskNT.tab"
}
# Runs the program of DIR in debug mode until its log holds COUNT lines
# matching REGEX (20 seconds at most), then stops it.
run_until() {  # run_until DIR REGEX COUNT
    local pid
    if [ "$runner" = wine ]; then
        (cd "$1" && exec wine "$1/VeskNT.exe" -debug) >/dev/null 2>&1 &
    else
        (cd "$1" && exec "$1/VeskNT" -debug) >/dev/null 2>&1 &
    fi
    pid=$!
    background_pids+=("$pid")
    for _ in $(seq 1 200); do
        [ "$(tr -d '\r' <"$1/VeskNT.log" 2>/dev/null | grep -cE "$2")" -ge "$3" ] && break
        sleep 0.1
    done
    kill -INT "$pid"
    wait "$pid"
}
lines_of() { tr -d '\r' <"$1/VeskNT.log" 2>/dev/null; }
# DIR as the program names it.
windows_path() {
    if [ "$runner" = wine ]; then printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; else printf '%s' "$1"; fi
}
# A folder below the scratch directory whose path, as the program names it,
# has LENGTH characters.
path_of_length() {  # path_of_length NAME LENGTH
    local base=$scratch/$1 rest
    rest=$(( $2 - $(windows_path "$base" | wc -c) - 1 ))
    while [ "$rest" -gt 200 ]; do base=$base/$(printf 'p%.0s' $(seq 1 199)); rest=$((rest - 200)); done
    printf '%s/%s' "$base" "$(printf 'q%.0s' $(seq 1 "$rest"))"
}

# A restart within the minute: the second run's Run0 takes the next copy.
until [ $(( $(date +%s) % 60 )) -lt 40 ]; do sleep 1; done
program_folder "$scratch/restart" \
    "$(printf '[Startup]\r\nRun0=%s print run . 0\r\n[Jobs]\r\nLogEnd=1\r\nOutput=out\r\n' "$child")"
run_until "$scratch/restart" ' ended with exit code 0 ' 1
run_until "$scratch/restart" ' ended with exit code 0 ' 2
made=$(ls "$scratch/restart/out" | sort)
check "a restart within the minute keeps the output of both runs" \
    test "$(printf '%s\n' "$made" | sed 's/^[0-9]*-[0-9]*-//')" = $'Run0-2.txt\nRun0.txt'
for file in $made; do
    check "... each whole ($file)" test "$(tr -d '\r' <"$scratch/restart/out/$file")" = $'run\n.'
done
check "and each end line names its own" \
    test "$(lines_of "$scratch/restart" | grep -oE 'its output is in ".*"' | sort | uniq | wc -l)" -eq 2

# The output folder near the limit: the longest name fits in one path, and
# not in one a character longer.
fits=$(path_of_length fits $(( longest_path - 1 - ${#longest_name} )))
mkdir -p "$(dirname "$fits")"
program_folder "$scratch/fits" "$(printf '[Startup]\r\nRun0=%s print run . 0\r\n[Jobs]\r\nLogEnd=1\r\nOutput=%s\r\n' \
    "$child" "$(windows_path "$fits")")"
run_until "$scratch/fits" ' ended with exit code 0 ' 1
check "an output folder whose path holds the longest name keeps the output" \
    test "$(tr -d '\r' <"$fits"/*-Run0.txt 2>/dev/null)" = $'run\n.'
check "... in a file named whole" bash -c "ls '$fits' | grep -qE '^[0-9]{8}-[0-9]{4}-Run0\.txt\$'"
long=${fits}q
mkdir -p "$(dirname "$long")"
program_folder "$scratch/long" "$(printf '[Startup]\r\nRun0=%s print run . 0\r\n[Jobs]\r\nLogEnd=1\r\nOutput=%s\r\n' \
    "$child" "$(windows_path "$long")")"
run_until "$scratch/long" ' ended with exit code 0 ' 1
refusal="Job output cannot be kept in \"$(windows_path "$long")\": its path leaves no room for the names of its files, as with \"$longest_name\" a path would pass the $longest_path characters the system takes; jobs start without it."
check "one a character longer is refused once, at the start" \
    test "$(lines_of "$scratch/long" | sed -n 2p | cut -c21-)" = "$refusal"
check "... and once only" test "$(lines_of "$scratch/long" | grep -cF 'Job output cannot be kept')" -eq 1
check "and the job starts without its output" test ! -e "$long"

# The program folder near the limit: with Keep=5 the last renamed log's
# name, VeskNT.log.5, fits in its path or does not; the lock's, one
# character shorter, fits in both.
if [ "$runner" = wine ]; then burst_command="cmd /c rem"; else burst_command="true"; fi
log_settings=$(printf '[Log]\r\nMaxSizeKB=1\r\nKeep=5\r\n[Startup]\r\n'
    for n in $(seq 0 9); do printf 'Run%d=%s %s\r\n' "$n" "$burst_command" "$(printf 'x%.0s' {1..150})"; done)
for case in fits:1 long:0; do
    name=${case%:*}
    renamed=${case#*:}
    dir=$(path_of_length "rotation-$name" $(( longest_path - 12 - renamed )))
    program_folder "$dir" "$log_settings"
    run_until "$dir" 'Try to run task .* x{150}" - success\.$' 10
    said=$(lines_of "$dir" | grep -c 'is not renamed to keep it within its size')
    all=$(cat "$dir"/VeskNT.log* | tr -d '\r' | grep -c 'Try to run task')
    if [ "$renamed" = 1 ]; then
        check "a program folder whose path holds VeskNT.log.5 renames its log" test -e "$dir/VeskNT.log.1" -a "$said" -eq 0
    else
        check "one whose path does not is not renamed" test ! -e "$dir/VeskNT.log.1"
        check "... and says why once, at the start" test "$said" -eq 1 -a "$(lines_of "$dir" | sed -n 2p | cut -c21-)" = \
            "The log \"$(windows_path "$dir")${separator}VeskNT.log\" is not renamed to keep it within its size: the name of its last copy, \"$(windows_path "$dir")${separator}VeskNT.log.5\", would pass the $longest_path characters the system takes for a path, so the log grows past its size."
    fi
    check "... and every line is kept ($name)" test "$all" -eq 10
done

# The second account must reach the scratch folder: a clone inside a folder
# of root's alone (mktemp -d) keeps it out.
if [ "$(id -u)" -eq 0 ] && getent passwd vesk-other >/dev/null && command -v runuser >/dev/null &&
    runuser -u vesk-other -- test -x "$scratch"; then
    # The second account's folder and its link, in a folder it may write.
    shared=$scratch/shared
    mkdir -p -m 1777 "$shared"
    chmod 0755 "$scratch"
    elsewhere=$scratch/elsewhere
    mkdir -p "$elsewhere"
    for plant in folder link; do
        if [ "$plant" = folder ]; then
            runuser -u vesk-other -- mkdir -m 0700 "$shared/out-$plant"
        else
            runuser -u vesk-other -- ln -s "$elsewhere" "$shared/out-$plant"
        fi
        program_folder "$scratch/planted-$plant" "$(printf '[Startup]\r\nRun0=%s print run . 0\r\n[Jobs]\r\nLogEnd=1\r\nOutput=%s\r\n' \
            "$child" "$(windows_path "$shared/out-$plant")")"
        run_until "$scratch/planted-$plant" ' ended with exit code 0 ' 1
        lines_of "$scratch/planted-$plant" | grep -F 'Job output cannot be kept' >"$scratch/said-$plant"
        check "the second account's $plant as the output folder is refused with one line" \
            test "$(wc -l <"$scratch/said-$plant")" -eq 1
        case $runner:$plant in
        *:folder) why='may change it, where only the system, the administrators and the scheduler.s own account may' ;;
        native:link) why='it is a link, not a folder' ;;
        wine:link) why='it is a reparse point \(a link or a junction\), not a folder' ;;
        esac
        check "... that says why ($plant)" grep -qE "^${stamp}Job output cannot be kept in \"[^\"]*out-$plant\": .*$why; jobs start without it until it can\.\$" "$scratch/said-$plant"
        check "... and nothing is made where it leads ($plant)" test -z "$(ls -A "$elsewhere")" -a -z "$(ls -A "$shared/out-$plant/")"
    done
    [ $failures -eq 0 ] || { cat "$scratch"/said-*; }
else
    echo "skipped: the planted folders need root and the account vesk-other, which must reach $scratch"
fi

if [ "$(id -u)" -eq 0 ] && mkdir -p "$scratch/full" && mount -t tmpfs -o size=64k,mode=0755 tmpfs "$scratch/full"; then
    trap 'umount "$scratch/full" 2>/dev/null || umount -l "$scratch/full" 2>/dev/null; cleanup' EXIT
    # A filler leaves about 32 KB: the job writes 100 KB, then waits until
    # the filler is gone and it is told to end.
    head -c 32768 /dev/zero >"$scratch/full/filler"
    # Wine lists a mount point as a reparse point, in which the scheduler
    # makes no folder: under Wine the output folder is there already.
    [ "$runner" = wine ] && mkdir -m 0700 "$scratch/full/out"
    program_folder "$scratch/disk" "$(printf '[Startup]\r\nRun0=%s flood 100000 %s\r\n[Jobs]\r\nLogEnd=1\r\nOutput=%s\r\n' \
        "$child" "$(windows_path "$scratch/go")" "$(windows_path "$scratch/full/out")")"
    if [ "$runner" = wine ]; then
        (cd "$scratch/disk" && exec wine "$scratch/disk/VeskNT.exe" -debug) >/dev/null 2>&1 &
        full_reason='[^;]+ \(0x70\)'  # ERROR_DISK_FULL
    else
        (cd "$scratch/disk" && exec "$scratch/disk/VeskNT" -debug) >/dev/null 2>&1 &
        full_reason='No space left on device \(errno 28\)'
    fi
    disk_pid=$!
    background_pids+=("$disk_pid")
    for _ in $(seq 1 200); do lines_of "$scratch/disk" | grep -q 'flood 100000 .* - success' && break; sleep 0.1; done
    sleep 1  # for the job to write what it writes
    rm -f "$scratch/full/filler"
    touch "$scratch/go"
    for _ in $(seq 1 200); do lines_of "$scratch/disk" | grep -q ' ended with exit code 0 ' && break; sleep 0.1; done
    kill -INT "$disk_pid"
    wait "$disk_pid"
    file=$(ls "$scratch"/full/out/*-Run0.txt)
    lines_of "$scratch/disk" | grep -F "Job output could not be written to \"$(windows_path "$file")\": " >"$scratch/said-full"
    check "a write to a full disk is said in the log once" test "$(wc -l <"$scratch/said-full")" -eq 1
    check "... with the system's reason" grep -qE "^${stamp}Job output could not be written to \"[^\"]+\": $full_reason; the rest of that run's output is dropped, and the file's end says how much where it can\. This is said again only after a write has succeeded\.\$" "$scratch/said-full"
    note=$(tail -c 200 "$file" | tr -d '\r' | tail -n 1)
    check "and the file ends with the note once room is made" grep -qE \
        '^\[VeskNT: output cut at [0-9]+ bytes, as no more could be written to this file; [0-9]+ more bytes were dropped\]$' <<<"$note"
    counted=$(awk '{ print $5 + $16 }' <<<"$note")
    check "... which counts every byte: what was kept and what was dropped make the 100000 written" test "$counted" -eq 100000
    check "... and what was kept is there" test "$(head -c "$(awk '{ print $5 }' <<<"$note")" "$file" | tr -d x | wc -c)" -eq 0
    umount "$scratch/full" 2>/dev/null || umount -l "$scratch/full"
    trap cleanup EXIT
else
    echo "skipped: a full disk needs root"
fi

if [ "$runner" = native ]; then
    # A burst at one minute, the clock moved to its second 57: 1000 lines.
    burst=$scratch/burst
    program_folder "$burst" "$(printf '[Jobs]\r\nLogEnd=1\r\nOutput=out\r\nOutputKeep=100\r\n')"
    for n in $(seq 1 1000); do printf '* * * * "%s print line . 0"\r\n' "$child"; done >"$burst/VeskNT.tab"
    now=$(date +%s)
    (cd "$burst" && exec env LD_PRELOAD="$faketime_library" FAKETIME="+$(( (60 - now % 60 + 57) % 60 ))" \
        "$burst/VeskNT" -debug) >/dev/null 2>&1 &
    burst_pid=$!
    background_pids+=("$burst_pid")
    for _ in $(seq 1 600); do [ "$(lines_of "$burst" | grep -c ' ended with exit code 0 ')" -ge 1000 ] && break; sleep 0.1; done
    kill -INT "$burst_pid"
    wait "$burst_pid"
    check "a burst of 1000 with OutputKeep=100 keeps the files of the last 100 started" \
        test "$(ls "$burst/out" | sed -E 's/^[0-9]{8}-[0-9]{4}-line([0-9]+)\.txt$/\1/' | sort -n | tr '\n' ' ')" = \
        "$(seq 901 1000 | tr '\n' ' ')"
fi

[ $failures -eq 0 ] || { for log in $(find "$scratch" -name VeskNT.log); do echo "--- $log"; tr -d '\r' <"$log"; done; }
finish
