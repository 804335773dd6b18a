#!/usr/bin/env bash
# What -install changes and what it leaves, and the installer package's steps
# around an upgrade, under Wine in a prefix of the test's own:
# - the rights of the program's folder are set only where the folder holds
#   VeskNT's own files alone: a copy in the Windows folder, in Program Files,
#   in the system folder, in a drive's root, in a folder above one of the
#   system's, through a link to the Windows folder, or in a folder that holds
#   another program's file, a folder or a hard link under VeskNT's names or
#   an output folder that is a link, keeps the folder's rights, says why and
#   registers the service all the same, with exit status 0;
# - the event source is adopted and deleted only where it is absent or names
#   this program, never where it holds no message file;
# - the upgrade's note counts only as a fresh regular file of one name that
#   no other account may change, with its folder;
# - the rollback of a failed upgrade brings the service back as it was (its
#   account too), or takes it away where no program came back.
# Wine keeps no rights but the Unix mode (docs/wine.md): a folder's rights
# left alone show as its mode unchanged, and others' write access to a file
# is a chmod.
#   install_wine_test.sh wine PROGRAM      (VESK_TEST_BIN: where exit_status.exe is)
set -uo pipefail
test_bin=${VESK_TEST_BIN:?the test programs\' directory}
own_prefix=1
program_subdir=Vesk
source "$(dirname "$0")/e2e_lib.sh" "$@"

drive_c=$WINEPREFIX/drive_c
out=$scratch/out.txt
here=$(program_path Vesk/VeskNT.exe)
registered() { wine reg query 'HKLM\System\CurrentControlSet\Services\VeskNT' >/dev/null 2>&1; }
not_registered() { ! registered; }
state_of() { wine sc query VeskNT 2>/dev/null | tr -d '\r' | awk '$1 == "STATE" { print $3 }'; }
await_state() {  # await_state STATE SECONDS
    for _ in $(seq 1 $(( $2 * 10 ))); do [ "$(state_of)" = "$1" ] && return 0; sleep 0.1; done
    false
}
mode_of() { stat -c %a "$1"; }
others_may_not_write() { [ $(( 0$(mode_of "$1") & 2 )) -eq 0 ]; }
console_has() { tr -d '\r' <"$2" | grep -qxF -- "$1" || { echo "got:"; cat "$2"; false; }; }  # console_has LINE FILE
ran() {  # ran PROGRAM ARGUMENTS...: the program's output in $out, its whole exit status in $status
    wine "$test_bin/exit_status.exe" "$@" >"$out" 2>/dev/null
    status=$(tr -d '\r' <"$out" | sed -n 's/^exit=//p')
}

# --- The folder's rights ----------------------------------------------------
# Each case: a folder (as Linux and as the program see it), what it holds
# besides VeskNT.exe, and the line -install prints of it.
left_alone=", whose rights are left as they are: give VeskNT a folder of its own."
shared() { printf '%s holds %s, which is not one of VeskNT'"'"'s own files, so its rights are left as they are: give VeskNT a folder of its own.' "$1" "$2"; }
profiles_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList'
program_data=$(wine reg query "$profiles_key" /v ProgramData 2>/dev/null | tr -d '\r' | awk '$1 == "ProgramData" { print $3 }')
prepare() {  # prepare CASE FOLDER: what the case's folder holds
    local folder=$2
    case $1 in
    above-system)
        # ProgramData moved below C:\Data, as the registry places it.
        mkdir -p "$folder/ProgramData"
        wine reg add "$profiles_key" /v ProgramData /t REG_EXPAND_SZ /d 'C:\Data\ProgramData' /f >/dev/null 2>&1 ;;
    link-to-windows) ln -sfn "$drive_c/windows" "$folder" ;;
    foreign-file) mkdir -p "$folder" && : >"$folder/other.dll" ;;
    folder-as-log) mkdir -p "$folder/VeskNT.log" ;;
    hard-link) mkdir -p "$folder" && : >"$drive_c/elsewhere.txt" && ln "$drive_c/elsewhere.txt" "$folder/VeskNT.log.2" ;;
    output-link)
        mkdir -p "$folder" && printf '[Jobs]\r\nOutput=Output\r\n' >"$folder/VeskNT.ini"
        ln -sfn "$drive_c/windows" "$folder/Output" ;;
    output-subfolder)
        mkdir -p "$folder/Output/sub" && printf '[Jobs]\r\nOutput=Output\r\n' >"$folder/VeskNT.ini" ;;
    own)
        mkdir -p "$folder/Output"
        printf '[Jobs]\r\nOutput=Output\r\n' >"$folder/VeskNT.ini"
        for file in VeskNT.tab VeskNT.log VeskNT.log.3 VeskNT.log.99 VeskNT.lock README-Windows.txt VeskNT.example.tab \
            VeskNT.example.ini VeskNT.state Output/20261223-1805-line1.txt; do
            : >"$folder/$file"
        done ;;
    *) mkdir -p "$folder" ;;
    esac
}
tidy() {  # tidy CASE FOLDER
    case $1 in
    above-system)
        rm -rf "$2"
        wine reg add "$profiles_key" /v ProgramData /t REG_EXPAND_SZ /d "$program_data" /f >/dev/null 2>&1 ;;
    link-to-windows) rm -f "$2" "$drive_c/windows/VeskNT.exe" ;;
    windows | program-files | system | root) rm -f "$2/VeskNT.exe" ;;
    *) rm -rf "$2" "$drive_c/elsewhere.txt" ;;
    esac
}
folder_cases=(
    # case              folder as Linux sees it                  as the program does           the line it prints
    "windows|$drive_c/windows|C:\\windows|C:\\windows is a folder of the system's$left_alone"
    "program-files|$drive_c/Program Files|C:\\Program Files|C:\\Program Files is a folder of the system's$left_alone"
    "system|$drive_c/windows/system32|C:\\windows\\system32|C:\\windows\\system32 is a folder of the system's$left_alone"
    "root|$drive_c|C:\\|C:\\ is the root of a drive or of a share$left_alone"
    "above-system|$drive_c/Data|C:\\Data|C:\\Data holds C:\\Data\\ProgramData, a folder of the system's, so its rights are left as they are: give VeskNT a folder of its own."
    "link-to-windows|$scratch/windows-link|$(program_path windows-link)|$(program_path windows-link) is a folder of the system's$left_alone"
    "foreign-file|$drive_c/Tools/Shared|C:\\Tools\\Shared|$(shared 'C:\Tools\Shared' other.dll)"
    "folder-as-log|$drive_c/Tools/Planted|C:\\Tools\\Planted|$(shared 'C:\Tools\Planted' VeskNT.log)"
    "hard-link|$drive_c/Tools/Linked|C:\\Tools\\Linked|$(shared 'C:\Tools\Linked' VeskNT.log.2)"
    "output-link|$drive_c/Tools/LinkedOutput|C:\\Tools\\LinkedOutput|$(shared 'C:\Tools\LinkedOutput' Output)"
    "output-subfolder|$drive_c/Tools/Deeper|C:\\Tools\\Deeper|$(shared 'C:\Tools\Deeper' 'Output\sub')"
    "own|$drive_c/Tools/Own|C:\\Tools\\Own|C:\\Tools\\Own may be changed by the system and the administrators alone, and its users may run the program."
)
for entry in "${folder_cases[@]}"; do
    IFS='|' read -r name folder windows_folder expected <<<"$entry"
    prepare "$name" "$folder"
    cp "$program" "$folder/VeskNT.exe"
    # A folder of the test's own that every account may change, so that a
    # change of its rights shows.
    case $name in windows | program-files | system | root | link-to-windows) ;; *) chmod 0777 "$folder" ;; esac
    before=$(mode_of "$folder/")
    ran "$windows_folder\\VeskNT.exe" -install
    check "$name: -install exits with 0" test "$status" = 0
    check "$name: registers the service all the same" console_has "Vesk Schedule Service installed." "$out"
    check "$name: says: $expected" console_has "$expected" "$out"
    if [ "$name" = own ]; then
        check "$name: and no other account may change the folder" others_may_not_write "$folder"
    else
        check "$name: and leaves the folder's rights as they were" test "$(mode_of "$folder/")" = "$before"
    fi
    wine "$windows_folder\\VeskNT.exe" -remove >/dev/null 2>&1
    check "$name: -remove takes the service away again" not_registered
    tidy "$name" "$folder"
done

# --- The service's account -------------------------------------------------
# Each case: what follows -install, its whole exit status, the account the
# registration then names, and a line it prints. Wine's account database
# knows no managed account (nor NT SERVICE\..., whose SID the program then
# makes as Windows does), so a managed account is registered, and its SID
# cannot be found for the folder's rights. Wine keeps no rights but the
# mode: what shows is that no other account may change the folder.
choices="LocalSystem (the default), NT SERVICE\\VeskNT, NT AUTHORITY\\LocalService, NT AUTHORITY\\NetworkService or a managed service account DOMAIN\\name\$, none of which has a password. An account that has one is not taken: no password is ever given on the command line or kept."
folder_line=$(program_path Vesk)" may be changed by the system and the administrators alone"
for_account() { printf '%s; %s may read it, make files in it and change the files the scheduler writes, and its users may run the program.' "$folder_line" "$1"; }
account_cases=(
    # case|what follows -install|status|ObjectName|a line it prints
    "default|||0|LocalSystem|Vesk Schedule Service runs as LocalSystem."
    "virtual|-account|nt service\\vesknt|0|NT SERVICE\\VeskNT|$(for_account 'NT SERVICE\VeskNT')"
    "local-service|-account|NT AUTHORITY\\Local Service|0|NT AUTHORITY\\LocalService|$(for_account 'NT AUTHORITY\LocalService')"
    "network-service|/ACCOUNT|NetworkService|0|NT AUTHORITY\\NetworkService|Vesk Schedule Service runs as NT AUTHORITY\\NetworkService."
    "local-system|-account|.\\LocalSystem|0|LocalSystem|$folder_line, and its users may run the program."
    "managed|-account|CORP\\vesk-gmsa\$|1332|CORP\\vesk-gmsa\$|The account CORP\\vesk-gmsa\$ cannot be found, so the rights of the program's folder are left as they are - No security ID mapped. (0x534)"
    "with-password|-account|CORP\\alice|1057||CORP\\alice is no account the service can run as; it runs as $choices"
    "no-name|-account||1057||-account needs the name of an account: $choices"
)
for entry in "${account_cases[@]}"; do
    IFS='|' read -r name word account expected_status object said <<<"$entry"
    chmod 0777 "$program_dir"
    arguments=()
    [ -n "$word" ] && arguments+=("$word")
    [ -n "$account" ] && arguments+=("$account")
    ran "$here" -install "${arguments[@]}"
    check "account $name: -install exits with $expected_status" test "$status" = "$expected_status"
    check "account $name: says: $said" console_has "$said" "$out"
    if [ -n "$object" ]; then
        check "account $name: the registration runs as $object" test "$(registry_value ObjectName)" = "$object"
        if [ "$expected_status" = 0 ]; then
            check "account $name: and no other account may change the folder" others_may_not_write "$program_dir"
        fi
    else
        check "account $name: and registers nothing" not_registered
    fi
    registered && run_program -remove >/dev/null
done

# An installation that is there keeps its account unless it is given one: as
# -install again, and the package's upgrade without SERVICEACCOUNT=, do.
run_program -install -account 'NT SERVICE\VeskNT' >/dev/null
run_program -install >"$out"
check "-install of a registered service keeps its account" test "$(registry_value ObjectName)" = 'NT SERVICE\VeskNT'
check "and says which it is" console_has "Vesk Schedule Service runs as NT SERVICE\VeskNT." "$out"
ran "$here" -install -account 'CORP\alice'
check "an account refused leaves the registration's" test "$(registry_value ObjectName)" = 'NT SERVICE\VeskNT'
check "with exit status 1057" test "$status" = 1057

# --- The check, judged as the service's account ------------------------------
# With the service registered for this program, -check judges as its account
# and warns of what the table asks of that account that it may not do. Under
# Wine the rights are the mode, with Everyone for what others may do
# (docs/wine.md): a program that no other account may read is one that
# NT SERVICE\VeskNT may not run, an output folder that no other account may
# write one that it may not make files in.
mkdir -p "$scratch/Tools" "$program_dir/Output"
printf 'MZ' >"$scratch/Tools/open.exe" && chmod 0755 "$scratch/Tools/open.exe"
printf 'MZ' >"$scratch/Tools/closed.exe" && chmod 0700 "$scratch/Tools/closed.exe"
chmod 0755 "$program_dir/Output"
printf '0 * * * "%s"\r\n0 * * * "%s"\r\n' "$(program_path Tools/open.exe)" "$(program_path Tools/closed.exe)" \
    >"$program_dir/VeskNT.tab"
printf '[Jobs]\r\nOutput=Output\r\n' >"$program_dir/VeskNT.ini"
may_not_run="    warning: the service's account may not read and run this program, so its start fails"
output_warning() { printf "    warning: the service's account may not %s %s, so no job's output is kept" "$1" "$(program_path Vesk/Output)"; }
run_program -check >"$out" 2>&1
check "-check says which account the service runs as" \
    console_has "The service runs as NT SERVICE\VeskNT; the check judges as that account." "$out"
check "and trusts the table of an administrator's all the same" sh -c "! grep -q refuses '$out'"
check "it warns of the one program that the account may not read" \
    test "$(tr -d '\r' <"$out" | grep -cxF -- "$may_not_run")" = 1
check "right below the line of that program" \
    sh -c "tr -d '\r' <'$out' | grep -A1 -xF -- '    runs: $(program_path Tools/closed.exe)' | grep -qxF -- \"$may_not_run\""
check "and of the output folder it may not make files in" console_has "$(output_warning 'make files in')" "$out"
chmod 0777 "$program_dir/Output"
run_program -check >"$out" 2>&1
check "an output folder that everyone may write raises no warning" \
    sh -c "! grep -q 'may not make' '$out'"
rmdir "$program_dir/Output"
run_program -check >"$out" 2>&1
check "a missing one, which it may not make in the folder that -install protected, does" \
    console_has "$(output_warning 'make the folder')" "$out"
rm -f "$program_dir/VeskNT.tab" "$program_dir/VeskNT.ini"
run_program -install -account LocalService >"$out"
check "-install -account gives a registered service that account" \
    test "$(registry_value ObjectName)" = 'NT AUTHORITY\LocalService'
check "as it says" console_has "Vesk Schedule Service runs as NT AUTHORITY\LocalService." "$out"
run_program -remove >/dev/null
run_program -check >"$out" 2>&1
check "without the service, -check judges as the account it runs as" sh -c "! grep -q 'The service runs as' '$out'"

# --- The event source --------------------------------------------------------
# Each case: what the key holds before, and whether -install and -remove take
# it as this program's. A key of another program's keeps its values.
set_key() { wine reg add "$event_source_key" /v "$1" /t "$2" /d "$3" /f >/dev/null 2>&1; }
no_key() { ! wine reg query "$event_source_key" >/dev/null 2>&1; }
without_message_file="The event source VeskNT is registered without a message file, by another program; it is left as it is."
event_cases=(
    # case                        whose    what -install and -remove say, when it is another's
    "absent                       ours     -"
    "values-without-message-file  theirs   $without_message_file"
    "this-program-in-capitals     ours     -"
    "a-message-file-of-a-number   theirs   $without_message_file"
)
for entry in "${event_cases[@]}"; do
    read -r name whose said <<<"$entry"
    wine reg delete "$event_source_key" /f >/dev/null 2>&1
    case $name in
    values-without-message-file) set_key CategoryCount REG_DWORD 3 ;;
    this-program-in-capitals) set_key EventMessageFile REG_EXPAND_SZ "$(tr a-z A-Z <<<"$here")" && set_key CategoryCount REG_DWORD 3 ;;
    a-message-file-of-a-number) set_key EventMessageFile REG_DWORD 7 && set_key CategoryCount REG_DWORD 3 ;;
    esac
    run_program -install >"$out"
    if [ "$whose" = ours ]; then
        check "$name: -install makes the program the message file" test "$(event_source_value EventMessageFile)" = "$here"
        check "$name: for errors, warnings and information" test "$(event_source_value TypesSupported)" = 0x7
        run_program -remove >"$out"
        check "$name: and -remove deletes the key" no_key
    else
        check "$name: -install says that the source is another's" console_has "$said" "$out"
        check "$name: and writes nothing into it" test -z "$(event_source_value TypesSupported)"
        run_program -remove >"$out"
        check "$name: -remove says the same" console_has "$said" "$out"
        check "$name: and leaves the key with its values" test "$(event_source_value CategoryCount)" = 0x3
    fi
done
wine reg delete "$event_source_key" /f >/dev/null 2>&1

# --- The note of an upgrade ---------------------------------------------------
# The package's steps run by hand: the note that -packageprepare writes, then
# what is put under its name, then the older product's removal.
note=$program_dir/VeskNT.upgrade
ignored() { printf '%s is no note of an upgrade and is ignored: %s.' "$(program_path Vesk/VeskNT.upgrade)" "$1"; }
note_cases=(
    # case                        what happens to the note    what -packageremove says
    "as-written                   nothing                     Vesk Schedule Service stays registered for the upgrade under way."
    "a-folder                     folder                      $(ignored 'it is not a file')"
    "another-name                 hard-link                   $(ignored 'it is a link, or has other names')"
    "eleven-minutes-old           old                         $(ignored 'it was written more than ten minutes ago')"
    "anyone-may-write-it          writable                    $(ignored 'Everyone may change it or its folder')"
    "anyone-may-write-its-folder  writable-folder             $(ignored 'Everyone may change it or its folder')"
)
for entry in "${note_cases[@]}"; do
    read -r name change said <<<"$entry"
    run_program -install >/dev/null
    run_program -packageprepare "$here" >/dev/null
    case $change in
    folder) rm -f "$note" && mkdir "$note" ;;
    hard-link) ln "$note" "$scratch/note-elsewhere" ;;
    old) touch -d '-11 minutes' "$note" ;;
    writable) chmod 0666 "$note" ;;
    writable-folder) chmod 0777 "$program_dir" ;;
    esac
    run_program -packageremove >"$out"
    check "$name: -packageremove says: $said" console_has "$said" "$out"
    if [ "$change" = nothing ]; then
        check "$name: and leaves the service registered" registered
    else
        check "$name: and removes the service" not_registered
    fi
    registered && run_program -remove >/dev/null
    rm -rf "$note" "$scratch/note-elsewhere"
    chmod 0755 "$program_dir"
done

# --- The rollback of a failed upgrade ------------------------------------------
# -packagerestore runs from the package's own copy of the program, here one in
# another folder, after the installer has rolled back the newer version.
tool=$scratch/tool/VeskNT.exe
mkdir -p "$scratch/tool" && cp "$program" "$tool"
restore() { wine "$tool" -packagerestore "$here" >"$out" 2>&1; }

# The service ran: it runs again, and the note is gone.
run_program -install >/dev/null
wine sc start VeskNT >/dev/null 2>&1
run_program -packageprepare "$here" >/dev/null
check "the preparation stops the running service" test "$(state_of)" = 1
restore
check "the rollback starts it again" await_state 4 20
check "and says so" console_has "Vesk Schedule Service started." "$out"
check "and forgets the note" test ! -e "$note"
run_program -remove >/dev/null

# The failed upgrade gave the service another account (SERVICEACCOUNT=): the
# rollback gives it back the one it ran as, and the folder its rights for it.
run_program -install -account 'NT SERVICE\VeskNT' >/dev/null
run_program -packageprepare "$here" >/dev/null
check "the note says which account the service ran as" grep -qx 'Account=NT SERVICE\\VeskNT' <(tr -d '\r' <"$note")
run_program -install -account NetworkService >/dev/null
restore
check "the rollback gives the service its account back" test "$(registry_value ObjectName)" = 'NT SERVICE\VeskNT'
check "and says so" console_has "Vesk Schedule Service runs as NT SERVICE\VeskNT." "$out"
check "and gives the folder its rights for it" console_has "$(for_account 'NT SERVICE\VeskNT')" "$out"
run_program -remove >/dev/null

# An older package's removal deleted it: it is registered anew, with its start type.
run_program -install >/dev/null
run_program -autostart >/dev/null
run_program -packageprepare "$here" >/dev/null
run_program -remove >/dev/null
restore
check "a service the older removal deleted is registered anew" console_has "Vesk Schedule Service installed." "$out"
check "for the program" test "$(registry_value ImagePath)" = "\"$here\" -startservice"
check "with its start type as before" test "$(registry_value Start)" = 0x2
check "and running, as it ran" await_state 4 20
check "with its event source" test "$(event_source_value EventMessageFile)" = "$here"
run_program -remove >/dev/null

# It was not registered before: the failed upgrade's registration goes.
run_program -packageprepare "$here" >/dev/null
run_program -install >/dev/null
restore
check "a service that came with the failed upgrade goes" not_registered
check "and it is said why" console_has "Vesk Schedule Service was not registered before the upgrade that failed." "$out"

# No program came back (the older version's removal was an uninstall of its
# own, as under Wine): the service and its event source go with it.
run_program -install >/dev/null
run_program -packageprepare "$here" >/dev/null
run_program -packageremove >/dev/null
mv "$copy" "$scratch/program.away"
restore
check "a service without its program goes" not_registered
check "as the rollback says" console_has \
    "Vesk Schedule Service has no program left after the upgrade that failed, as the older version did not come back." "$out"
check "with its event source" no_key
check "and the note" test ! -e "$note"
mv "$scratch/program.away" "$copy"

# The older version comes back after the newer one's rollback (Windows): the
# service waits for it, and the older version's own step restores it.
run_program -install >/dev/null
run_program -packageprepare "$here" >/dev/null
mv "$copy" "$scratch/program.away"
restore
check "while the older version is not back, the service stays registered" registered
check "and the note stays" test -f "$note"
check "as the rollback says" console_has \
    "Vesk Schedule Service is left as it is until the older version is back, whose rollback starts it as it was." "$out"
mv "$scratch/program.away" "$copy"
restore
check "once it is back, its step leaves the service as it was" registered
check "and forgets the note" test ! -e "$note"
run_program -remove >/dev/null

finish
