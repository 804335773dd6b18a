#!/usr/bin/env bash
# The Windows Installer package under Wine's msiexec, in a prefix of the
# test's own: a silent install with the registration that -install makes and
# a real tick from the installed table; an upgrade to a higher version that
# keeps the edited table; START=auto; and an uninstall that leaves the
# table, the settings and the log.
#   msi_test.sh wine PROGRAM      with VESK_MSI, VESK_MSI_FILES and VESK_WIXL set
set -uo pipefail
own_prefix=1
source "$(dirname "$0")/e2e_lib.sh" "$@"
msi=${VESK_MSI:?the package}
files=${VESK_MSI_FILES:?the directory the package is built from}
wixl=${VESK_WIXL:?wixl}

installed=$WINEPREFIX/drive_c/Program\ Files/VeskNT
cp "$msi" "$WINEPREFIX/drive_c/VeskNT.msi"
# A package of a higher version, as the next release would be.
(cd "$files" && "$wixl" -a x86 -D Version=99.0 -D SourceDir=. -o "$WINEPREFIX/drive_c/VeskNT-next.msi" VeskNT.wxs) ||
    { echo "wixl could not build the higher version"; exit 1; }

state_of() { wine sc query VeskNT 2>/dev/null | tr -d '\r' | awk '$1 == "STATE" { print $3 }'; }
registered() { wine reg query 'HKLM\System\CurrentControlSet\Services\VeskNT' >/dev/null 2>&1; }
await_state() {  # await_state STATE SECONDS
    for _ in $(seq 1 $(( $2 * 10 ))); do [ "$(state_of)" = "$1" ] && return 0; sleep 0.1; done
    false
}

wine msiexec /i 'C:\VeskNT.msi' /qn >"$scratch/install.out" 2>&1
check "the silent install succeeds" test $? -eq 0
for file in VeskNT.exe README-Windows.txt VeskNT.example.tab VeskNT.example.ini; do
    check "it installs $file" test -f "$installed/$file"
done
check "the table is the example, placed as none was there" cmp -s "$installed/VeskNT.tab" "$source_dir/examples/VeskNT.tab"
check "and so are the settings" cmp -s "$installed/VeskNT.ini" "$source_dir/examples/VeskNT.ini"
check_registration '"C:\Program Files\VeskNT\VeskNT.exe" -startservice'
check "and not started" test "$(state_of)" = 1

# A real tick from the installed table.
printf '* * * * "cmd /c echo tick>C:\\tick.ran"\r\n' >"$installed/VeskNT.tab"
cp "$installed/VeskNT.tab" "$scratch/edited.tab"
wine sc start VeskNT >/dev/null 2>&1
check "sc start runs the installed service" await_state 4 20
check "which starts the installed table's command at the minute" await_file "$WINEPREFIX/drive_c/tick.ran" 75
wine sc stop VeskNT >/dev/null 2>&1
check "and stops" await_state 1 20

wine msiexec /i 'C:\VeskNT-next.msi' /qn >"$scratch/upgrade.out" 2>&1
check "a higher version installs over it" test $? -eq 0
check "keeping the edited table" cmp -s "$installed/VeskNT.tab" "$scratch/edited.tab"
check "and the log" grep -q 'Vesk service has beeing stopped' "$installed/VeskNT.log"
check "with the service registered still" \
    test "$(registry_value ImagePath)" = '"C:\Program Files\VeskNT\VeskNT.exe" -startservice'
check "one product installed, not two" \
    test "$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | tr -d '\r' | grep -c '{')" -eq 1

wine msiexec /x 'C:\VeskNT-next.msi' /qn >"$scratch/uninstall.out" 2>&1
check "the uninstall succeeds" test $? -eq 0
check "the service is gone" sh -c '! wine reg query "HKLM\\System\\CurrentControlSet\\Services\\VeskNT" >/dev/null 2>&1'
check "VeskNT.exe is gone" test ! -e "$installed/VeskNT.exe"
check "the examples are gone" test ! -e "$installed/VeskNT.example.tab"
check "the table stays" cmp -s "$installed/VeskNT.tab" "$scratch/edited.tab"
check "the settings stay" test -f "$installed/VeskNT.ini"
check "the log stays" test -f "$installed/VeskNT.log"

wine msiexec /i 'C:\VeskNT.msi' /qn START=auto >"$scratch/auto.out" 2>&1
check "START=auto installs" test $? -eq 0
check "the service starts with Windows" test "$(registry_value Start)" = 0x2
check "and runs at the end of the installation" await_state 4 20
wine msiexec /x 'C:\VeskNT.msi' /qn >"$scratch/uninstall-auto.out" 2>&1
check "the uninstall stops the running service and deletes it" sh -c '! wine reg query "HKLM\\System\\CurrentControlSet\\Services\\VeskNT" >/dev/null 2>&1'
check "after its stop message" test "$(tail -n 1 "$installed/VeskNT.log" | tr -d '\r' | cut -d' ' -f3-)" = "Vesk service has beeing stopped."
registered && wine "C:\\Program Files\\VeskNT\\VeskNT.exe" -remove >/dev/null 2>&1

finish
