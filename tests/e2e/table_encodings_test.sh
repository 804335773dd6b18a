#!/usr/bin/env bash
# A table as Windows PowerShell 5.1 writes one (`>`, Out-File): UTF-16 LE
# with its byte-order mark and CR LF line ends. Its lines run in the
# system's code page: a program name with é, which the ANSI code page 1252
# has, runs under Wine and natively (UTF-8); one with 日本, which 1252 lacks,
# runs natively only; one with a surrogate that has no pair runs nowhere;
# the log names each line that does not run, a comment says nothing. A
# table missing at the start is one line at the first tick, and one more
# when it is there. -check says the encoding, and -check TABLE SETTINGS
# checks a settings file that is not the one beside the program.
#   table_encodings_test.sh native|wine PROGRAM
# Natively the program's clock is moved with libfaketime, a minute at a
# time; under Wine, which libfaketime does not reach, the test waits for
# real minutes.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"
log=$scratch/VeskNT.log

if [ "$runner" = wine ]; then
    record() { printf 'cmd /c echo ran>%s' "$(program_path "$1.ran")"; }
    code_page="the ANSI code page 1252"
    tick_seconds=75
    # Wine names its files on Linux in the locale's character set: under C,
    # ASCII alone, so a job could make no café.ran (docs/wine.md). C.UTF-8
    # keeps the ANSI code page of C, 1252.
    run_locale=C.UTF-8
else
    printf '#!/bin/sh\necho ran > "%s/$1.ran"\n' "$scratch" >"$scratch/record.sh"
    chmod +x "$scratch/record.sh"
    record() { printf '%s %s' "$scratch/record.sh" "$1"; }
    code_page="UTF-8"
    tick_seconds=10
    run_locale=${LC_ALL:-}  # as it is: an empty LC_ALL counts for nothing
fi

# Lines in UTF-8, written as PowerShell writes them: CR LF, UTF-16 LE after
# FF FE; {LONE} stands for a high surrogate without its low one, which no
# UTF-8 text can hold.
powershell_text() {  # powershell_text FILE < lines
    perl -MEncode -0777 -ne '
        my $text = decode("UTF-8", $_);
        $text =~ s/\n/\r\n/g;
        print "\xFF\xFE", join("\x00\xD8", map { encode("UTF-16LE", $_) } split(/\{LONE\}/, $text, -1));
    ' >"$1"
}

# The clock natively: second 57 of a minute at the start, then the next
# minute's second 57 at each call of next_minute.
if [ "$runner" = native ]; then
    offset=$(( 57 - $(date +%s) % 60 ))
    [ $offset -ne 0 ] || offset=60
    printf '%+d\n' "$offset" >"$scratch/offset"
    export LD_PRELOAD=$faketime_library FAKETIME_TIMESTAMP_FILE=$scratch/offset FAKETIME_CACHE_DURATION=1
fi
next_minute() {
    if [ "$runner" = native ]; then
        printf '%+d\n' "$(( $(cat "$scratch/offset") + 57 ))" >"$scratch/offset"
    fi
}
await_line() {  # await_line FILE REGEX SECONDS
    for _ in $(seq 1 $(( $3 * 10 ))); do grep -qE -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}

# --- No table at the start, then PowerShell's -------------------------------
printf '[Startup]\r\nRun0=%s\r\n' "$(record startup)" >"$scratch/VeskNT.ini"
LC_ALL=$run_locale start_program -debug >/dev/null 2>&1
unset LD_PRELOAD
check "the scheduler starts without a table" await_file "$scratch/startup.ran" 15
check "and its first tick says that the table is missing" await_line "$log" \
    '^[0-9. :]+Schedule table ".*VeskNT\.tab" is missing\. Nothing starts until it is there again\.'$'\r''$' \
    "$tick_seconds"

powershell_text "$scratch/VeskNT.tab" <<EOF
# Written by PowerShell: Get-Content jobs.txt > VeskNT.tab (日本語のコメント)
* * * * "$(record café)"
* * * * "$(record 日本)"
* * * * "$(record lone{LONE})"
* * * * "$(record after)"
EOF
check "the table is UTF-16 LE with its mark" test "$(head -c 4 "$scratch/VeskNT.tab" | od -An -tx1 | tr -d ' ')" = fffe2300
next_minute
check "the next tick says that it is there" await_line "$log" \
    '^[0-9. :]+Schedule table ".*VeskNT\.tab" is there again\.'$'\r''$' "$tick_seconds"
check "and runs a line whose program name holds é, a character of $code_page" await_file "$scratch/café.ran" 15
check "and the lines after the ones that do not run" await_file "$scratch/after.ran" 15
not_started() {  # not_started LINE: the log names the line once
    test "$(grep -cE "Line $1 of schedule table \".*VeskNT\.tab\" does not start: its text cannot be written exactly in $code_page\." "$log")" -eq 1
}
if [ "$runner" = wine ]; then
    check "a line with 日本, which the code page lacks, does not run" test ! -e "$scratch/日本.ran"
    check "and the log names it" not_started 3
else
    check "natively a line with 日本 runs in UTF-8" await_file "$scratch/日本.ran" 5
    check "and the log names no such line" test "$(grep -c 'Line 3 of schedule table' "$log")" -eq 0
fi
check "a line with a surrogate that has no pair does not run" test ! -e "$scratch/lone.ran"
check "and the log names it" not_started 4
check "the comment says nothing" test "$(grep -c 'Line 1 of schedule table' "$log")" -eq 0
kill -INT "$program_pid"
wait "$program_pid"

# --- The check: the encoding, and a settings file before it is in place -----
run_program -check >"$scratch/check.txt" 2>&1
check "-check of the table exits with 1, for its lines that do not run" test $? -eq 1
check "and says what it read and what it put it into" grep -qx \
    "encoding: UTF-16 LE, by its byte-order mark, put into $code_page before it is read" \
    <(tr -d '\r' <"$scratch/check.txt")
check "and names the line that does not run" grep -qx \
    "line 4: not converted: its text cannot be written exactly in $code_page, so the scheduler does not start it and logs that" \
    <(tr -d '\r' <"$scratch/check.txt")
check "and shows the line that runs" grep -q '^    starts: ".*caf' <(tr -d '\r' <"$scratch/check.txt")

mkdir -p -m 0755 "$scratch/staging"
printf '[Startup]\r\nRun0=%s\r\n[Jobs]\r\nOverlap=sometimes\r\n' "$(record next)" >"$scratch/staging/next.ini"
printf '# nothing\r\n' >"$scratch/staging/next.tab"
run_program -check "$(program_path staging/next.tab)" "$(program_path staging/next.ini)" >"$scratch/check.txt" 2>&1
check "-check TABLE SETTINGS exits with 1 on a warning of the settings named" test $? -eq 1
check "and reads the settings named" grep -q "^Startup list of $(program_path staging/next.ini | sed 's/\\/\\\\/g'), in the order it runs:" \
    <(tr -d '\r' <"$scratch/check.txt")
check "and warns about their value" grep -q "warning: Overlap=sometimes is not a value the key takes" "$scratch/check.txt"
check "not those beside the program" test "$(grep -c 'startup.ran' "$scratch/check.txt")" -eq 0
check "the check writes no log line" test "$(grep -c -e 'next.tab' -e 'next.ini' "$log")" -eq 0

finish
