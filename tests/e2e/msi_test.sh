#!/usr/bin/env bash
# The Windows Installer package under Wine's msiexec, in a prefix of the
# test's own: an install over another program's service that fails and
# changes nothing; a silent install with the registration that -install
# makes, a folder of the package's own that it protects, a table and
# settings that start nothing, and a real tick; upgrades to a higher version
# that keep the edited table and the service as it was, running and
# automatic with an administrator's recovery setting and an account of its
# own, which only an upgrade given SERVICEACCOUNT= changes; an unknown START=
# that fails the installation; an upgrade that fails
# at its end and leaves no service without a program; a folder of the
# administrator's choosing; and uninstalls that remove what the package
# installed and leave the table, the settings, the log and another program's
# service.
#   msi_test.sh wine PROGRAM      with VESK_MSI, VESK_MSI_FILES, VESK_WIXL and VESK_MSIBUILD set
set -uo pipefail
own_prefix=1
source "$(dirname "$0")/e2e_lib.sh" "$@"
msi=${VESK_MSI:?the package}
files=${VESK_MSI_FILES:?the directory the package is built from}
export VESK_WIXL=${VESK_WIXL:?wixl} VESK_MSIBUILD=${VESK_MSIBUILD:?msibuild}

installed=$WINEPREFIX/drive_c/Program\ Files/VeskNT
cp "$msi" "$WINEPREFIX/drive_c/VeskNT.msi"
# Packages of higher versions, as the next releases would be.
"$source_dir/packaging/build-package" 99.0 "$files" "$WINEPREFIX/drive_c/VeskNT-next.msi" &&
    "$source_dir/packaging/build-package" 99.0.1 "$files" "$WINEPREFIX/drive_c/VeskNT-after.msi" ||
    { echo "the higher versions could not be built"; exit 1; }

state_of() { wine sc query VeskNT 2>/dev/null | tr -d '\r' | awk '$1 == "STATE" { print $3 }'; }
registered() { wine reg query 'HKLM\System\CurrentControlSet\Services\VeskNT' >/dev/null 2>&1; }
await_state() {  # await_state STATE SECONDS
    for _ in $(seq 1 $(( $2 * 10 ))); do [ "$(state_of)" = "$1" ] && return 0; sleep 0.1; done
    false
}
products() { wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | tr -d '\r' | grep -c '{'; }
msiexec() {  # msiexec NAME ARGUMENTS...: the status of the run, its output in $scratch/NAME.out
    local name=$1
    shift
    wine msiexec "$@" >"$scratch/$name.out" 2>&1
}
# Another program registered as the service by hand, from C:\Tools\VeskNT.
tools=$WINEPREFIX/drive_c/Tools/VeskNT
mkdir -p "$tools"
cp "$program" "$tools/VeskNT.exe"
foreign_image='"C:\Tools\VeskNT\VeskNT.exe" -startservice'
register_foreign() { wine 'C:\Tools\VeskNT\VeskNT.exe' -install >/dev/null 2>&1; }
remove_foreign() { wine 'C:\Tools\VeskNT\VeskNT.exe' -remove >/dev/null 2>&1; }
crlf_lines() { test -s "$1" && ! grep -qv $'\r$' "$1"; }  # every line ended by CR LF
# Only comments and blank lines, each line ended by CR LF.
starts_nothing() {  # starts_nothing FILE
    crlf_lines "$1" && ! tr -d '\r' <"$1" | grep -qvE '^([#;].*)?$'
}

# --- Over another program's service ----------------------------------------
register_foreign
msiexec foreign /i 'C:\VeskNT.msi' /qn
check "an install over another program's service fails" test $? -ne 0
check "it says why" grep -qF "The service VeskNT is registered for another program, $foreign_image" \
    "$scratch/foreign.out"
check "and leaves that service as it was" test "$(registry_value ImagePath)" = "$foreign_image"
check "it is rolled back: no program installed" test ! -e "$installed/VeskNT.exe"
check "and no product" test "$(products)" -eq 0
remove_foreign

# --- A silent install, and a tick ------------------------------------------
# A folder that every account may change before the package installs into
# it: the package's own, whose rights -install then sets.
mkdir -p "$installed" && chmod 0777 "$installed"
msiexec install /i 'C:\VeskNT.msi' /qn
check "the silent install succeeds" test $? -eq 0
check "and protects its folder: no other account may change it" test $(( 0$(stat -c %a "$installed") & 2 )) -eq 0
for file in VeskNT.exe README-Windows.txt VeskNT.example.tab VeskNT.example.ini; do
    check "it installs $file" test -f "$installed/$file"
done
check "the notes have CR LF line ends" crlf_lines "$installed/README-Windows.txt"
check "the table is the example, placed as none was there" cmp -s "$installed/VeskNT.tab" "$installed/VeskNT.example.tab"
check "and so are the settings" cmp -s "$installed/VeskNT.ini" "$installed/VeskNT.example.ini"
check "whose entries are commented out" starts_nothing "$installed/VeskNT.tab"
check "as are the startup commands" sh -c "! tr -d '\\r' <'$installed/VeskNT.ini' | grep -qE '^Run[0-9]+='"
wine "C:\\Program Files\\VeskNT\\VeskNT.exe" -check >"$scratch/check.out" 2>&1
check "the scheduler finds no entry in the installed table" grep -q 'Summary: entries 0,' "$scratch/check.out"
check "and no startup command" sh -c "! grep -q ' starts \"' '$scratch/check.out'"
check_registration '"C:\Program Files\VeskNT\VeskNT.exe" -startservice'
check "and not started" test "$(state_of)" = 1
check "its events have the installed program as their message file" \
    test "$(event_source_value EventMessageFile)" = 'C:\Program Files\VeskNT\VeskNT.exe'

# A real tick from the installed table.
printf '* * * * "cmd /c echo tick>C:\\tick.ran"\r\n' >"$installed/VeskNT.tab"
cp "$installed/VeskNT.tab" "$scratch/edited.tab"
wine sc start VeskNT >/dev/null 2>&1
check "sc start runs the installed service" await_state 4 20
check "which starts the installed table's command at the minute" await_file "$WINEPREFIX/drive_c/tick.ran" 75
wine sc stop VeskNT >/dev/null 2>&1
check "and stops" await_state 1 20

# --- An upgrade of a stopped service on request ----------------------------
msiexec upgrade /i 'C:\VeskNT-next.msi' /qn
check "a higher version installs over it" test $? -eq 0
check "keeping the edited table" cmp -s "$installed/VeskNT.tab" "$scratch/edited.tab"
check "and the log" grep -q 'Vesk service has beeing stopped' "$installed/VeskNT.log"
check "with the service registered still" \
    test "$(registry_value ImagePath)" = '"C:\Program Files\VeskNT\VeskNT.exe" -startservice'
check "on request, as before" test "$(registry_value Start)" = 0x3
check "and not started, as it did not run" test "$(state_of)" = 1
check "one product installed, not two" test "$(products)" -eq 1
check "and no note of the upgrade left to keep a later uninstall from removing the service" \
    test ! -e "$installed/VeskNT.upgrade"
check "and its events' source still registered" \
    test "$(event_source_value EventMessageFile)" = 'C:\Program Files\VeskNT\VeskNT.exe'

msiexec uninstall /x 'C:\VeskNT-next.msi' /qn
check "the uninstall succeeds" test $? -eq 0
check "the service is gone" sh -c '! wine reg query "HKLM\\System\\CurrentControlSet\\Services\\VeskNT" >/dev/null 2>&1'
check "and so is its events' source" sh -c "! wine reg query '$event_source_key' >/dev/null 2>&1"
check "VeskNT.exe is gone" test ! -e "$installed/VeskNT.exe"
check "the examples are gone" test ! -e "$installed/VeskNT.example.tab"
check "the table stays" cmp -s "$installed/VeskNT.tab" "$scratch/edited.tab"
check "the settings stay" test -f "$installed/VeskNT.ini"
check "the log stays" test -f "$installed/VeskNT.log"

# --- An unknown START= ------------------------------------------------------
msiexec start-unknown /i 'C:\VeskNT.msi' /qn START=demand
check "an installation with a START= it does not know fails" test $? -ne 0
check "and installs nothing" test ! -e "$installed/VeskNT.exe"
check "and registers no service" sh -c '! wine reg query "HKLM\\System\\CurrentControlSet\\Services\\VeskNT" >/dev/null 2>&1'
check "nor a product" test "$(products)" -eq 0

# --- An upgrade of a running automatic service of its own account ----------
msiexec auto /i 'C:\VeskNT.msi' /qn START=Auto 'SERVICEACCOUNT=NT SERVICE\VeskNT'
check "START=Auto, in any letter case, installs" test $? -eq 0
check "the service starts with Windows" test "$(registry_value Start)" = 0x2
check "and runs at the end of the installation" await_state 4 20
check "as the account SERVICEACCOUNT= names" test "$(registry_value ObjectName)" = 'NT SERVICE\VeskNT'
# An administrator's recovery setting, as Windows stores it (Wine keeps none of its own).
recovery=805101000000000000000000030000001400000001000000c0d4010001000000e09304000000000000000000
wine reg add 'HKLM\System\CurrentControlSet\Services\VeskNT' /v FailureActions /t REG_BINARY /d $recovery /f \
    >/dev/null 2>&1
starts_before=$(grep -c 'has being started' "$installed/VeskNT.log")
msiexec upgrade-auto /i 'C:\VeskNT-next.msi' /qn
check "a higher version installs over the running service" test $? -eq 0
check "which runs again" await_state 4 20
check "started once more, after a stop in order" \
    test "$(grep -c 'has being started' "$installed/VeskNT.log")" -eq $((starts_before + 1))
check "automatic still" test "$(registry_value Start)" = 0x2
check "with the administrator's recovery setting" \
    test "$(registry_value FailureActions | tr 'A-F' 'a-f')" = "$recovery"
check "and the account it ran as, which this package's SERVICEACCOUNT= did not name" \
    test "$(registry_value ObjectName)" = 'NT SERVICE\VeskNT'
check "one product installed, not two" test "$(products)" -eq 1
msiexec upgrade-account /i 'C:\VeskNT-after.msi' /qn 'SERVICEACCOUNT=NT AUTHORITY\NetworkService'
check "an upgrade given SERVICEACCOUNT= installs" test $? -eq 0
check "and the service runs as that account from then on" \
    test "$(registry_value ObjectName)" = 'NT AUTHORITY\NetworkService'
check "running again" await_state 4 20
msiexec uninstall-auto /x 'C:\VeskNT-after.msi' /qn
check "the uninstall stops the running service and deletes it" sh -c '! wine reg query "HKLM\\System\\CurrentControlSet\\Services\\VeskNT" >/dev/null 2>&1'
check "after its stop message" test "$(tail -n 1 "$installed/VeskNT.log" | tr -d '\r' | cut -d' ' -f3-)" = "Vesk service has beeing stopped."

# --- An upgrade that fails after the older product's removal ---------------
# The higher version with a step that fails at the end of its script, after
# the service runs again from the newer program. Wine removes the older
# product in a transaction of its own, which it does not roll back: what the
# rollback must leave then is no service, not an automatic one with no
# program. (Windows brings the older version back and its service with it:
# package_tables_test.sh reads that from the tables.)
failing=$WINEPREFIX/drive_c/VeskNT-fails.msi
cp "$WINEPREFIX/drive_c/VeskNT-next.msi" "$failing"
mkdir -p "$scratch/failing"
msiinfo export "$failing" CustomAction >"$scratch/failing/CustomAction.idt" &&
    printf 'FailOnPurpose\t3122\tCMD\t/c exit 3\t\r\n' >>"$scratch/failing/CustomAction.idt" &&
    msiinfo export "$failing" InstallExecuteSequence >"$scratch/failing/InstallExecuteSequence.idt" &&
    printf 'FailOnPurpose\tNOT REMOVE\t6450\r\n' >>"$scratch/failing/InstallExecuteSequence.idt" &&
    (cd "$scratch/failing" && "$VESK_MSIBUILD" "$failing" -i CustomAction.idt -i InstallExecuteSequence.idt) ||
    { echo "the failing package could not be built"; exit 1; }
msiexec failing-base /i 'C:\VeskNT.msi' /qn START=auto
check "START=auto installs the older version again" await_state 4 20
starts_before=$(grep -c 'has being started' "$installed/VeskNT.log")
msiexec failing /i 'C:\VeskNT-fails.msi' /qn
check "an upgrade whose last step fails fails" test $? -ne 0
check "and leaves no service behind, automatic or not" sh -c '! wine reg query "HKLM\\System\\CurrentControlSet\\Services\\VeskNT" >/dev/null 2>&1'
check "nor its events' source" sh -c "! wine reg query '$event_source_key' >/dev/null 2>&1"
check "nor the note of the upgrade" test ! -e "$installed/VeskNT.upgrade"
check "nor a program, as Wine does not bring the older version back" test ! -e "$installed/VeskNT.exe"
check "nor a product" test "$(products)" -eq 0
check "the table stays" test -f "$installed/VeskNT.tab"
check "the newer program ran once before the failure" \
    test "$(grep -c 'has being started' "$installed/VeskNT.log")" -eq $((starts_before + 1))
check "and the rollback stopped it in order" \
    test "$(tail -n 1 "$installed/VeskNT.log" | tr -d '\r' | cut -d' ' -f3-)" = "Vesk service has beeing stopped."

# --- A folder of the administrator's choosing -----------------------------
other=$WINEPREFIX/drive_c/Services/VeskNT
msiexec elsewhere /i 'C:\VeskNT.msi' /qn 'INSTALLDIR=C:\Services\VeskNT\'
check "INSTALLDIR installs into that folder" test -f "$other/VeskNT.exe"
check "and registers the program there" \
    test "$(registry_value ImagePath)" = '"C:\Services\VeskNT\VeskNT.exe" -startservice'
msiexec elsewhere-upgrade /i 'C:\VeskNT-next.msi' /qn
check "an upgrade finds that folder" test "$(registry_value ImagePath)" = '"C:\Services\VeskNT\VeskNT.exe" -startservice'
check "and nothing is installed in the default one" test ! -e "$installed/VeskNT.exe"
msiexec elsewhere-uninstall /x 'C:\VeskNT-next.msi' /qn
check "the uninstall from it deletes the service" sh -c '! wine reg query "HKLM\\System\\CurrentControlSet\\Services\\VeskNT" >/dev/null 2>&1'
check "and removes the program there" test ! -e "$other/VeskNT.exe"
check "and keeps the table there" test -f "$other/VeskNT.tab"

# --- An uninstall leaves another program's service -------------------------
msiexec again /i 'C:\VeskNT.msi' /qn
wine "C:\\Program Files\\VeskNT\\VeskNT.exe" -remove >/dev/null 2>&1
register_foreign
msiexec uninstall-foreign /x 'C:\VeskNT.msi' /qn
check "an uninstall succeeds beside another program's service" test $? -eq 0
check "and leaves that service registered" test "$(registry_value ImagePath)" = "$foreign_image"
remove_foreign
registered && wine "C:\\Program Files\\VeskNT\\VeskNT.exe" -remove >/dev/null 2>&1

finish
