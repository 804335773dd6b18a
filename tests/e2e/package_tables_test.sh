#!/usr/bin/env bash
# What Wine's msiexec does not show of the package, read from its tables
# (msiinfo, of msitools): the older product is removed inside the newer
# one's transaction (so that Windows brings it back should the newer one
# fail), before anything of the newer one is registered, after the service
# was stopped; an upgrade's removal of the older product leaves the service;
# the rollback steps that stop the newer program's service and bring the
# older one's back as it was; the registration's rollback; every step run as
# LocalSystem; the note forgotten only once nothing can fail; the program
# that runs before the files are in place is the program itself; the account
# of SERVICEACCOUNT=, given only where the property is; START= in any letter
# case, and no other value; and the version, whose third field is the count
# of commits of the tree it was built from.
#   package_tables_test.sh PACKAGE PROGRAM SOURCE_DIR
set -uo pipefail
package=$1
program=$2
source_dir=$3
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
table Property >"$scratch/properties"
table LaunchCondition >"$scratch/conditions"
property() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' "$scratch/properties"; }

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
commit=512
no_impersonation=2048
ignore_exit=64
binary_exe=2  # the source type: an EXE from the package's Binary table
source_of() { echo $(( $(type_of "$1") & 63 )); }
# The action that follows ACTION in the sequence.
next_after() { sort -t$'\t' -k3,3n "$scratch/sequence" | awk -F'\t' -v action="$1" 'found { print $1; exit } $1 == action { found = 1 }'; }

check "the service is stopped before the older product is removed" before PrepareUpgrade RemoveExistingProducts
check "which comes after the installation is validated" before InstallValidate RemoveExistingProducts
# Windows rolls back the older product's removal with the newer product's
# installation only inside the transaction, with nothing of the script before it.
check "the older product is removed in the newer one's transaction" before InstallInitialize RemoveExistingProducts
check "right at its beginning" test "$(next_after InstallInitialize)" = RemoveExistingProducts
check "before anything of the newer one goes into the script" before RemoveExistingProducts ProcessComponents
check "the stop is for upgrades only" test "$(condition_of PrepareUpgrade)" = 'WIX_UPGRADE_DETECTED AND NOT REMOVE'
check "by the new program from the package's binaries, its exit status checked" test "$(type_of PrepareUpgrade)" = 2
check "which is this program" sh -c "msiinfo extract '$package' Binary.VeskNTTool | cmp -s - '$program'"
check "told which file the package installs" test "$(target_of PrepareUpgrade)" = '-packageprepare "[INSTALLDIR]VeskNT.exe"'

check "the removal of an upgrade leaves the service" \
    test "$(condition_of RemoveService)" = 'REMOVE="ALL" AND NOT UPGRADINGPRODUCTCODE'
check "the removal is the package's own step" test "$(target_of RemoveService)" = -packageremove
check "before the files go" before RemoveService RemoveFiles

# The rollback of a failed upgrade, in the order Windows runs it: backwards.
check "the newer program's service is stopped at the rollback" has_bits StopForRollback $((in_script | rollback))
check "by the newer program" test "$(target_of StopForRollback)" = -packagestop
check "once it is registered" before RegisterService StopForRollback
check "and before it is started again, so that its files can be taken back" before StopForRollback FinishInstall
check "in every new installation" test "$(condition_of StopForRollback)" = 'NOT Installed AND NOT REMOVE'
check "the service as it was is brought back at the rollback" has_bits RestoreService $((in_script | rollback))
check "by the new program from the package's binaries, which the rollback leaves" \
    test "$(source_of RestoreService)" = $binary_exe
check "told which file the package installs" \
    test "$(target_of RestoreService)" = '-packagerestore "[INSTALLDIR]VeskNT.exe"'
check "after the files of the newer version are taken back" before RestoreService InstallFiles
check "for upgrades, as the stop" test "$(condition_of RestoreService)" = "$(condition_of PrepareUpgrade)"
check "its exit status never fails the rollback" has_bits RestoreService $ignore_exit
# As the older product, this package brings its own service back when the
# removal that an upgrade made of it is rolled back, once its files are back.
check "a rolled-back removal restarts the service" has_bits RestartAfterFailedRemoval $((in_script | rollback))
check "in the removal of an upgrade only" \
    test "$(condition_of RestartAfterFailedRemoval)" = 'REMOVE="ALL" AND UPGRADINGPRODUCTCODE'
check "from the package's binaries" test "$(source_of RestartAfterFailedRemoval)" = $binary_exe
check "as the newer one's rollback does" \
    test "$(target_of RestartAfterFailedRemoval)" = "$(target_of RestoreService)"
check "once the files are back" before RestartAfterFailedRemoval RemoveFiles

check "the note is forgotten in the script" has_bits ForgetUpgrade $in_script
check "neither at a rollback nor at a commit" lacks_bits ForgetUpgrade $((rollback | commit))
check "by the package's own step" test "$(target_of ForgetUpgrade)" = -packagecommit
check "whose failure fails nothing" has_bits ForgetUpgrade $ignore_exit
check "in every new installation" test "$(condition_of ForgetUpgrade)" = 'NOT Installed AND NOT REMOVE'
check "after the product is published" before PublishProduct ForgetUpgrade
check "as the script's last step" test "$(next_after ForgetUpgrade)" = InstallFinalize
while IFS=$'\t' read -r action _ _; do
    [ "$action" = ForgetUpgrade ] || [ -z "$(sequence_of "$action")" ] || lacks_bits "$action" $in_script ||
        has_bits "$action" $rollback || check "$action comes before the note is forgotten" before "$action" ForgetUpgrade
done <"$scratch/actions"

check "the registration comes after the files" before InstallFiles RegisterService
check "and its exit status is checked" lacks_bits RegisterService $ignore_exit
check "its rollback is sequenced before it" before UnregisterService RegisterService
# SERVICEACCOUNT=: the registration under that account where it is given,
# the plain one (which keeps the account of a service that is there) where
# it is not; exactly one of the two in each installation.
registration_condition='NOT Installed AND NOT REMOVE'
check "the plain registration is for no SERVICEACCOUNT=" \
    test "$(condition_of RegisterService)" = "NOT SERVICEACCOUNT AND $registration_condition"
check "the registration under an account is for a SERVICEACCOUNT= given" \
    test "$(condition_of RegisterServiceAs)" = "SERVICEACCOUNT AND $registration_condition"
check "which gives -install the account" test "$(target_of RegisterServiceAs)" = '-install -account "[SERVICEACCOUNT]"'
check "as the same kind of step" test "$(type_of RegisterServiceAs)" = "$(type_of RegisterService)"
check "after the files" before InstallFiles RegisterServiceAs
check "after the rollback of a new registration" before UnregisterService RegisterServiceAs
check "and before the rollback's stop and the installation's end" before RegisterServiceAs StopForRollback
# A value of the package's own would be given at every upgrade, and take the
# service's account from it.
check "the package gives SERVICEACCOUNT no value of its own" test -z "$(property SERVICEACCOUNT)"
check "nor START" test -z "$(property START)"
check "and is a rollback action" has_bits UnregisterService $((in_script | rollback))
check "which undoes a new registration only" \
    test "$(condition_of UnregisterService)" = 'NOT Installed AND NOT REMOVE AND NOT WIX_UPGRADE_DETECTED'
check "the installation's end follows the registration" before RegisterService FinishInstall
check "and START=auto follows that" before FinishInstall StartAutomatically
check "START=auto is read in any letter case" \
    test "$(condition_of StartAutomatically)" = 'START~="auto" AND NOT Installed AND NOT REMOVE'
start_condition=$(awk -F'\t' 'index($2, "START=") { print $1 }' "$scratch/conditions")
check "any other START= fails the installation, saying why" \
    test "$start_condition" = 'Installed OR NOT START OR START~="auto"'
check "before anything changes" before LaunchConditions InstallInitialize
for action in RegisterService RegisterServiceAs FinishInstall StartAutomatically; do
    check "$action fails the installation on a failure" lacks_bits $action $ignore_exit
done
while IFS=$'\t' read -r action type _; do
    if [ $(( type & in_script )) -ne 0 ]; then
        check "$action runs as LocalSystem" has_bits "$action" $no_impersonation
    fi
done <"$scratch/actions"

# The version: the program's, and a third field that rises with every commit.
version=$(property ProductVersion)
check "the version has three fields" grep -qxE '[0-9]+\.[0-9]+\.[0-9]+' <<<"$version"
check "the first two are the program's" test "${version%.*}" = "$(sed -n 's/^project(VeskNT VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")"
if commits=$(git -C "$source_dir" rev-list --count HEAD 2>/dev/null); then
    check "the third is the count of commits of the tree it was built from" test "${version##*.}" = "$commits"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
