#!/usr/bin/env bash
# What Wine's msiexec does not show of the package, read from its tables
# (msiinfo, of msitools): the older product is removed before anything of
# the newer one is registered, after the service was stopped; an upgrade's
# removal of the older product leaves the service; the registration has a
# rollback that runs as LocalSystem; and the program that stops the service
# before the files are in place is the program itself.
#   package_tables_test.sh PACKAGE PROGRAM
set -uo pipefail
package=$1
program=$2
failures=0
check() {
    local description=$1
    shift
    if "$@"; then echo "ok: $description"; else echo "FAILED: $description"; failures=$((failures + 1)); fi
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Rows of a table, without its three header lines.
table() { msiinfo export "$package" "$1" | tr -d '\r' | tail -n +4; }
table InstallExecuteSequence >"$scratch/sequence"
table CustomAction >"$scratch/actions"

sequence_of() { awk -F'\t' -v action="$1" '$1 == action { print $3 }' "$scratch/sequence"; }
condition_of() { awk -F'\t' -v action="$1" '$1 == action { print $2 }' "$scratch/sequence"; }
type_of() { awk -F'\t' -v action="$1" '$1 == action { print $2 }' "$scratch/actions"; }
target_of() { awk -F'\t' -v action="$1" '$1 == action { print $4 }' "$scratch/actions"; }
before() { [ -n "$(sequence_of "$1")" ] && [ -n "$(sequence_of "$2")" ] && [ "$(sequence_of "$1")" -lt "$(sequence_of "$2")" ]; }
has_bits() { [ $(( $(type_of "$1") & $2 )) -eq "$2" ]; }  # has_bits ACTION BITS
lacks_bits() { [ $(( $(type_of "$1") & $2 )) -eq 0 ]; }

# Custom action type bits.
in_script=1024
rollback=256
no_impersonation=2048
ignore_exit=64

check "the service is stopped before the older product is removed" before PrepareUpgrade RemoveExistingProducts
check "which comes after the installation is validated" before InstallValidate RemoveExistingProducts
check "and before the newer one begins" before RemoveExistingProducts InstallInitialize
check "the stop is for upgrades only" test "$(condition_of PrepareUpgrade)" = 'WIX_UPGRADE_DETECTED AND NOT REMOVE'
check "by the new program from the package's binaries, its exit status checked" test "$(type_of PrepareUpgrade)" = 2
check "which is this program" sh -c "msiinfo extract '$package' Binary.VeskNTTool | cmp -s - '$program'"
check "told which file the package installs" test "$(target_of PrepareUpgrade)" = '-packageprepare "[INSTALLDIR]VeskNT.exe"'

check "the removal of an upgrade leaves the service" \
    test "$(condition_of RemoveService)" = 'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE'
check "the removal is the package's own step" test "$(target_of RemoveService)" = -packageremove
check "before the files go" before RemoveService RemoveFiles

check "the registration comes after the files" before InstallFiles RegisterService
check "and its exit status is checked" lacks_bits RegisterService $ignore_exit
check "its rollback is sequenced before it" before UnregisterService RegisterService
check "and is a rollback action" has_bits UnregisterService $((in_script | rollback))
check "which undoes a new registration only" \
    test "$(condition_of UnregisterService)" = 'NOT Installed AND NOT REMOVE AND NOT WIX_UPGRADE_DETECTED'
check "the installation's end follows the registration" before RegisterService FinishInstall
check "and START=auto follows that" before FinishInstall StartAutomatically
for action in RegisterService FinishInstall StartAutomatically; do
    check "$action fails the installation on a failure" lacks_bits $action $ignore_exit
done
while IFS=$'\t' read -r action type _; do
    if [ $(( type & in_script )) -ne 0 ]; then
        check "$action runs as LocalSystem" has_bits "$action" $no_impersonation
    fi
done <"$scratch/actions"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
