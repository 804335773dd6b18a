#!/usr/bin/env bash
# The first argument selects the action; anything that selects none gives
# the help text, on standard output.
#   command_line_test.sh native|wine PROGRAM
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"

help_text=$'VeskNT version 1.02 - a time-based job scheduler for Windows NT\r\n'
help_text+=$'This is a simple NT service looks-like UNIX vesk.\r\n'
help_text+=$'You need to copy VeskNT.exe and VeskNT.tab to one directory\r\n'
help_text+=$'and run: "VeskNT.exe -install"\r\n'
help_text+=$'Enjoy! :)\r\n'
help_text+=$'Command line parameters: \r\n'
help_text+=$'VeskNT -install          to install the service\n'
help_text+=$'VeskNT -remove           to remove the service\n'
help_text+=$'VeskNT -debug <params>   to run as a console app for debugging\n'
expected=$(console_text "$help_text"; printf x)
expected=${expected%x}

for arguments in "" "-help" "/?" "-?" "''" "--install" "-installx" "-inst" "-debugx one" "--debug"; do
    eval "set -- $arguments"
    run_program "$@" >"$scratch/out.txt" 2>"$scratch/err.txt"
    check "help text for [$arguments]" same_file_content "$scratch/out.txt" "$expected"
    check "nothing else for [$arguments]" test ! -e "$scratch/VeskNT.log"
done

if [ "$runner" = native ]; then
    note=$'Vesk Schedule Service runs as a service only on Windows; use -debug here.\n'
    for arguments in "-install -debug" "/REMOVE" "xstartservice"; do
        eval "set -- $arguments"
        run_program "$@" >"$scratch/out.txt" 2>&1
        check "one line for [$arguments]" same_file_content "$scratch/out.txt" "$note"
    done
fi

finish
