#!/usr/bin/env bash
# The first argument selects the action; anything that selects none gives
# the help text, on standard output.
#   command_line_test.sh native|wine PROGRAM
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

help_text="VeskNT version ${VESK_VERSION:?the version} - a time-based job scheduler for Windows NT"$'\r\n'
help_text+=$'This is a simple NT service looks-like UNIX vesk.\r\n'
help_text+=$'You need to copy VeskNT.exe and VeskNT.tab to one directory\r\n'
help_text+=$'and run: "VeskNT.exe -install"\r\n'
help_text+=$'Enjoy! :)\r\n'
help_text+=$'Command line parameters: \r\n'
help_text+=$'VeskNT -install          to install the service\n'
help_text+=$'VeskNT -remove           to remove the service\n'
help_text+=$'VeskNT -debug <params>   to run as a console app for debugging\n'
help_text+=$'VeskNT -check [file]     to check a schedule table\n'
help_text+=$'VeskNT -status [json]    to show what each entry did last and when it is due\n'
help_text+=$'VeskNT -autostart        to start the installed service now and with Windows\n'
help_text+=$'VeskNT -run N [-wait]    to have the scheduler start line N of the table, or RunK, now\n'
expected=$(console_text "$help_text"; printf x)
expected=${expected%x}

for arguments in "" "-help" "/?" "-?" "''" "--install" "-installx" "-inst" "-debugx one" "--debug" "-checks" "--run 1" \
    "-runs 1"; do
    eval "set -- $arguments"
    run_program "$@" >"$scratch/out.txt" 2>"$scratch/err.txt"
    check "help text for [$arguments]" same_file_content "$scratch/out.txt" "$expected"
    check "nothing else for [$arguments]" test ! -e "$scratch/VeskNT.log"
done

# The table check: the table beside the program, or the file named; it
# starts nothing and writes no log.
if [ "$runner" = wine ]; then program_name="cmd"; else program_name="sh"; fi
printf '# every hour\r\n0 * * * "%s /c exit"\r\n' "$program_name" >"$scratch/VeskNT.tab"
run_program -CHECK >"$scratch/out.txt" 2>&1
check "-check of a clean table exits with 0" test $? -eq 0
check "and sums it up" grep -q "^Summary: entries 1, comments and blank lines 1, not entries 0, warnings 0, invalid fields 0" \
    <(tr -d '\r' <"$scratch/out.txt")
printf '0 * * * job.exe -q\r\n' >"$scratch/other.tab"
run_program -check other.tab >"$scratch/out.txt" 2>&1
check "-check FILE reads that file and exits with 1 on a warning" test $? -eq 1
check "and shows the text the scheduler ignores" grep -q "this text after it is ignored: -q" "$scratch/out.txt"
run_program -check missing.tab >"$scratch/out.txt" 2>&1
check "-check of a missing file exits with 1" test $? -eq 1
check "and says so" grep -q "^Cannot read the schedule table missing.tab" <(tr -d '\r' <"$scratch/out.txt")
check "the check writes no activity log" test ! -e "$scratch/VeskNT.log"

if [ "$runner" = native ]; then
    note=$'Vesk Schedule Service runs as a service only on Windows; use -debug here.\n'
    for arguments in "-install -debug" "/REMOVE" "xstartservice"; do
        eval "set -- $arguments"
        run_program "$@" >"$scratch/out.txt" 2>&1
        status=$?
        check "one line for [$arguments]" same_file_content "$scratch/out.txt" "$note"
        [ "$1" = xstartservice ] || check "and the exit status 1 for [$arguments]" test $status -eq 1
    done
fi

finish
