# Shared by the end-to-end tests: how to run the program natively or under
# Wine, a scratch directory, libfaketime natively, and checks that say what
# went wrong.
#   source e2e_lib.sh RUNNER PROGRAM     RUNNER is native or wine
# Set before sourcing:
#   program_subdir=NAME   put the program copy in that directory of the scratch one
#   own_prefix=1          use a Wine prefix of the test's own, whose system processes
#                         (services among them) write Wine's event-log lines to
#                         $scratch/boot.err; it is stopped at the end
#   boot_winedebug=...    the WINEDEBUG of those processes (-all,err+eventlog)

runner=$1
program=$2
source_dir=${VESK_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
failures=0

# Under Wine the scratch folder lies beside the program built, in a folder
# that only its owner may change: Wine shows /tmp (mode 1777) as a folder
# whose children everyone may delete, as it has no sticky bit to show, and
# the access rule refuses a program folder whose parent lets others delete
# or rename it (docs/wine.md).
if [ "$runner" = wine ]; then
    scratch_parent=$(cd "$(dirname "$program")" && pwd)/e2e-scratch
    mkdir -p -m 0755 "$scratch_parent"
else
    scratch_parent=${TMPDIR:-/tmp}
fi
scratch=$(mktemp -d "$scratch_parent/vesk-e2e.XXXXXX")
background_pids=()
cleanup() {
    for pid in "${background_pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [ -n "${own_prefix:-}" ]; then
        "$source_dir/tools/wine-prefix" down "$WINEPREFIX"
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

program_dir=$scratch${program_subdir:+/$program_subdir}
mkdir -p "$program_dir"
if [ "$runner" = wine ]; then
    if [ -n "${own_prefix:-}" ]; then
        export WINEPREFIX=$scratch/prefix
        VESK_BOOT_LOG=$scratch/boot.err VESK_BOOT_WINEDEBUG=${boot_winedebug:--all,err+eventlog} \
            "$source_dir/tools/wine-prefix" up "$WINEPREFIX"
    else
        export WINEPREFIX=${WINEPREFIX:?the build tree\'s prefix}
        "$source_dir/tools/wine-prefix" up "$WINEPREFIX"
    fi
    export WINEARCH=win32 WINEDEBUG=-all LC_ALL=C
    copy="$program_dir/VeskNT.exe"
else
    copy="$program_dir/VeskNT"
    # The library that moves the program's clock (libfaketime does not reach
    # 32-bit Wine).
    faketime_library=$("$source_dir/tools/faketime-library") || exit 1
fi
cp "$program" "$copy"

# The program copy, run in the scratch directory with the arguments given.
run_program() {
    if [ "$runner" = wine ]; then
        (cd "$program_dir" && exec wine "$copy" "$@")
    else
        (cd "$program_dir" && exec "$copy" "$@")
    fi
}

# The same in the background; the pid that it sets in `program_pid` is the
# program's own, so that signals reach it.
start_program() {
    if [ "$runner" = wine ]; then
        (cd "$program_dir" && exec wine "$copy" "$@") &
    else
        (cd "$program_dir" && exec "$copy" "$@") &
    fi
    program_pid=$!
    background_pids+=("$program_pid")
}

# A path of the scratch directory as the program sees it.
program_path() {
    if [ "$runner" = wine ]; then
        printf 'Z:%s' "$(printf '%s' "$scratch/$1" | tr / '\\')"
    else
        printf '%s' "$scratch/$1"
    fi
}

# The one line of output in FILE, without its CR, matches REGEX.
matches_line() {  # matches_line FILE REGEX
    tr -d '\r' <"$1" | grep -qE "$2" && [ "$(wc -l <"$1")" -eq 1 ] || { echo "got: $(od -c "$1" | head -5)"; false; }
}

# Console text as it reaches a file: Wine's C runtime writes stdout in text
# mode, turning each LF into CR LF.
console_text() {
    if [ "$runner" = wine ]; then
        printf '%s' "$1" | perl -0pe 's/\n/\r\n/g'
    else
        printf '%s' "$1"
    fi
}

check() {  # check DESCRIPTION COMMAND...
    local description=$1
    shift
    if "$@"; then
        echo "ok: $description"
    else
        echo "FAILED: $description"
        failures=$((failures + 1))
    fi
}

same_file_content() {  # same_file_content FILE EXPECTED
    if ! cmp -s "$1" <(printf '%s' "$2"); then
        echo "--- expected"; printf '%s' "$2" | od -c | head -40
        echo "--- got"; od -c "$1" | head -40
        return 1
    fi
}

await_file() {  # await_file FILE SECONDS
    local tries=$(( $2 * 20 ))
    while [ ! -e "$1" ] && [ $tries -gt 0 ]; do
        sleep 0.05
        tries=$((tries - 1))
    done
    [ -e "$1" ]
}

# Under Wine: a value of the service's registration, as `wine reg` shows it.
registry_value() {
    wine reg query 'HKLM\System\CurrentControlSet\Services\VeskNT' /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'
}

# Under Wine: a value of the program's event source, as `wine reg` shows it.
event_source_key='HKLM\System\CurrentControlSet\Services\EventLog\Application\VeskNT'
event_source_value() {  # event_source_value NAME
    wine reg query "$event_source_key" /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'
}

# Checks that the service is registered as `VeskNT -install` registers it,
# with IMAGE_PATH as its command line.
check_registration() {  # check_registration IMAGE_PATH
    check "the service command line is the quoted path and the switch" test "$(registry_value ImagePath)" = "$1"
    check "it runs as LocalSystem" test "$(registry_value ObjectName)" = LocalSystem
    check "in a process of its own" test "$(registry_value Type)" = 0x10
    check "started on request" test "$(registry_value Start)" = 0x3
    check "with normal error control" test "$(registry_value ErrorControl)" = 0x1
    check "under its display name" test "$(registry_value DisplayName)" = "Vesk Schedule Service"
    check "with its description" test "$(registry_value Description)" = \
        "Starts the commands of VeskNT.tab at the minutes the table names and records them in VeskNT.log."
}

finish() {
    if [ $failures -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
}
