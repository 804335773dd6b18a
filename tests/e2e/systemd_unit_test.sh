#!/usr/bin/env bash
# The systemd unit of packaging/vesknt.service, natively: systemd's own
# check of the unit (systemd-analyze verify, which needs no running systemd,
# here with the program where the unit's ExecStart finds it), and a check
# that speaks up about a unit that is wrong; then the program folder laid
# out for the unit's User= as the README shows, in which the scheduler, run
# as that account, trusts its table, starts, and stops on SIGTERM as systemd
# stops it.
#   systemd_unit_test.sh native PROGRAM      (as root, for the account of its own)
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"
unit=$source_dir/packaging/vesknt.service

if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is missing: tools/setup installs it (Debian's package systemd)"
    exit 1
fi

# --- The unit, as systemd reads it -------------------------------------------
# The program at the unit's ExecStart path, in a folder of the test's own.
installed=$scratch/opt/vesknt
mkdir -p "$installed"
cp "$program" "$installed/VeskNT"
unit_program=$(sed -n 's/^ExecStart=\([^ ]*\) .*/\1/p' "$unit")
check "the unit runs the program in a folder of its own" test "$unit_program" = /opt/vesknt/VeskNT
check "in the mode that runs it natively" grep -qx 'ExecStart=/opt/vesknt/VeskNT -debug' "$unit"
check "stopping the scheduler alone, not its jobs" grep -qx 'KillMode=process' "$unit"
check "with a User= line to fill in" grep -qE '^User=[a-z_][a-z0-9_-]*$' "$unit"
# verify exits with 0 after some warnings too: it passes only when it has
# nothing to say.
verify_says() {  # verify_says UNIT: what systemd-analyze verify says of it, and its status
    systemd-analyze verify --man=no "$1" 2>&1
}
verified() {  # verified UNIT: systemd-analyze verify has nothing to say of it
    local said
    said=$(verify_says "$1") && [ -z "$said" ] || { echo "$said"; false; }
}
refused() {  # refused UNIT: systemd-analyze verify speaks up about it
    local said
    said=$(verify_says "$1")
    [ -n "$said" ] && echo "  it says: $said"
}
unit_cases=(
    # case               how the copy differs from the unit              verified
    "as-shipped          -                                               yes"
    "misspelled-key      s/^KillMode=/KilMode=/                          no"
    "unknown-kill-mode   s/^KillMode=process/KillMode=processes/         no"
    "missing-program     s|^ExecStart=[^[:blank:]]*|ExecStart=$scratch/none|  no"
)
for entry in "${unit_cases[@]}"; do
    read -r name change expected <<<"$entry"
    copy_unit=$scratch/units/$name/vesknt.service
    mkdir -p "$(dirname "$copy_unit")"
    sed "s|^ExecStart=/opt/vesknt/VeskNT|ExecStart=$installed/VeskNT|" "$unit" >"$copy_unit"
    [ "$change" = - ] || sed -i "$change" "$copy_unit"
    if [ "$expected" = yes ]; then
        check "$name: systemd-analyze verify passes it" verified "$copy_unit"
    else
        check "$name: systemd-analyze verify speaks up" refused "$copy_unit"
    fi
done

# --- The folder for User= -----------------------------------------------------
# As the README lays it out, for an account of the system's own that no one
# logs in as: the folder and its files owned by the account and writable by
# no one else, every folder above it root's and writable by no one else.
if [ "$(id -u)" -ne 0 ] || ! id nobody >/dev/null 2>&1 || ! command -v runuser >/dev/null; then
    echo "skipped: the folder for User= needs root, runuser and the account nobody"
    exit 77
fi
user=nobody
group=$(id -gn "$user")
folder=$scratch/layout/opt/vesknt
install -d -m 0755 "$scratch/layout" "$scratch/layout/opt"
chmod 0755 "$scratch"  # root's, as /opt's parent is
install -d -o "$user" -g "$group" -m 0755 "$folder"
install -o "$user" -g "$group" -m 0755 "$program" "$folder/VeskNT"
printf '* * * * "%s"\n' "/bin/true" | install -o "$user" -g "$group" -m 0644 /dev/stdin "$folder/VeskNT.tab"
as_user() { (cd / && exec runuser -u "$user" -- "$@"); }
as_user "$folder/VeskNT" -check >"$scratch/check.out" 2>&1
check "the scheduler, run as the account, finds nothing to warn of" test $? -eq 0
check "and does not refuse the table" sh -c "! grep -q refuses '$scratch/check.out'" || cat "$scratch/check.out"
# The same folder writable by the account's group: the rule refuses it, so
# the check above can tell.
chmod 0775 "$folder"
as_user "$folder/VeskNT" -check >"$scratch/check.out" 2>&1
check "a folder its group may write is refused" grep -q 'refuses this table' "$scratch/check.out"
chmod 0755 "$folder"

# A run as systemd makes it, stopped as systemd stops it.
(cd / && exec runuser -u "$user" -- "$folder/VeskNT" -debug) >"$scratch/run.out" 2>&1 &
runner_pid=$!
background_pids+=("$runner_pid")
for _ in $(seq 1 100); do grep -q 'has being started' "$folder/VeskNT.log" 2>/dev/null && break; sleep 0.05; done
check "the account's scheduler starts" grep -q 'Vesk service has being started.' "$folder/VeskNT.log"
check "with a log of its own" test "$(stat -c %U "$folder/VeskNT.log")" = "$user"
scheduler_pid=$(pgrep -u "$user" -x VeskNT -P "$runner_pid" || pgrep -u "$user" -f "^$folder/VeskNT -debug$")
kill -TERM "$scheduler_pid" 2>/dev/null
wait "$runner_pid"
check "SIGTERM stops it in order" test "$(tail -n 1 "$folder/VeskNT.log" | tr -d '\r' | cut -d' ' -f3-)" = \
    "Vesk service has beeing stopped."

finish
