# Shared by bench/run and bench/jobs: the builds, a scratch directory, the
# Wine prefix, and the helpers that measure starts.
#   source bench/lib.sh    from the project's root
# Sets native, windows (the build trees), scratch, faketime_library, pids.

tools/setup
cmake --preset bench-native >/dev/null && cmake --build --preset bench-native >/dev/null
cmake --preset bench-windows >/dev/null && cmake --build --preset bench-windows >/dev/null
native=$source_dir/build/bench-native
windows=$source_dir/build/bench-windows
faketime_library=$(tools/faketime-library)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-bench.XXXXXX")
export WINEPREFIX=$windows/wine-prefix WINEARCH=win32 WINEDEBUG=-all LC_ALL=C
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    "$source_dir/tools/wine-prefix" down "$WINEPREFIX"
    rm -rf "$scratch"
}
trap cleanup EXIT
"$source_dir/tools/wine-prefix" up "$WINEPREFIX"

rows=()
row() { rows+=("$(printf '| %s | %s | %s |' "$1" "$2" "$3")"); echo "  $1: $2" >&2; }

now_ns() { date +%s%N; }
windows_path() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }

# min, median and max of numbers, one to a line, as "a / b / c"
summary() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f / %.1f / %.1f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }

# The milliseconds from the start of its minute to each recorded start in
# DIR, on a clock OFFSET whole seconds ahead of the real one. record_start is
# linked statically, so libfaketime does not reach it: it records real time.
latencies() { cat "$1"/* | awk -v offset="${2:-0}" '{ printf "%.3f\n", (($1 + offset * 1e9) % 60000000000) / 1e6 }'; }

await() {  # await COUNT DIR SECONDS: until DIR holds COUNT files
    local deadline=$(( $(date +%s) + $3 ))
    while [ "$(ls "$2" | wc -l)" -lt "$1" ]; do
        [ "$(date +%s)" -lt $deadline ] || { echo "timed out waiting for $1 starts in $2" >&2; return 1; }
        sleep 0.05
    done
}

# --- native: a program under libfaketime whose clock the benchmark moves ----

# Starts build/bench-native/VeskNT (or the program native_program names)
# -debug in DIR with its clock at second 57 of a minute, through the command
# of native_wrapper (an array) when set.
start_native_faked() {
    local dir=$1
    cp "${native_program:-$native/VeskNT}" "$dir/VeskNT"
    local offset=$(( 57 - $(date +%s) % 60 ))
    # Never the real clock itself: the program takes a moved clock for one
    # that its timers do not follow and polls every second, as it must for
    # the moves to come.
    [ $offset -ne 0 ] || offset=60
    printf '%+d\n' "$offset" >"$dir/offset"
    (cd "$dir" && LD_PRELOAD=$faketime_library FAKETIME_TIMESTAMP_FILE=$dir/offset FAKETIME_CACHE_DURATION=1 \
        exec ${native_wrapper[@]+"${native_wrapper[@]}"} "$dir/VeskNT" -debug >/dev/null 2>&1) &
    native_pid=$!
    pids+=("$native_pid")
}

# Moves the faked clock on to second 57 of its current minute.
skip_to_second_57() {
    local dir=$1
    printf '%+d\n' "$(( $(cat "$dir/offset") + 57 ))" >"$dir/offset"
    sleep 1.2  # the program's view of the offset is at most a second old
}

stop_native() { kill -INT "$native_pid"; wait "$native_pid" || true; }

# One burst of COUNT due entries, with SETTINGS as VeskNT.ini when given;
# prints "first last" in ms after the boundary. With "failing", every other
# entry names a program that does not exist and the others exit with 3:
# COUNT failures, of which COUNT / 2 starts are recorded.
native_burst() {
    local count=$1 settings=${2:-} failing=${3:-} dir recorded=$1
    dir=$(mktemp -d "$scratch/burst.XXXXXX") && mkdir -p "$dir/starts"
    [ -z "$settings" ] || printf '%s' "$settings" >"$dir/VeskNT.ini"
    for i in $(seq 1 "$count"); do
        if [ -z "$failing" ]; then
            printf '* * * * "%s %s b%d"\r\n' "$native/bench/record_start" "$dir/starts" "$i"
        elif [ $((i % 2)) = 1 ]; then
            printf '* * * * "%s/no/such/b%d"\r\n' "$dir" "$i"
        else
            printf '* * * * "%s %s b%d 3"\r\n' "$native/bench/record_start" "$dir/starts" "$i"
        fi
    done >"$dir/VeskNT.tab"
    [ -z "$failing" ] || recorded=$((count / 2))
    start_native_faked "$dir"
    await "$recorded" "$dir/starts" 120
    [ -z "$failing" ] || sleep 1  # the last ends and their events
    stop_native
    latencies "$dir/starts" "$(cat "$dir/offset")" | sort -n | awk 'NR == 1 { f = $1 } { l = $1 } END { print f, l }'
    rm -rf "$dir"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# native_burst with PROGRAM in place of this tree's program.
native_burst_with() {  # native_burst_with PROGRAM COUNT [SETTINGS]
    local program=$1
    shift
    native_program=$program native_burst "$@"
}

# The table of every row, headed by TITLE, the machine and the time.
print_rows() {
    local machine
    machine="$(nproc) cores, $(uname -r), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
    echo
    echo "$1 on $machine, $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo
    echo "| Figure | Measured | Target |"
    echo "|---|---|---|"
    printf '%s\n' "${rows[@]}"
}

# --- the tick's CPU time on the real clock -----------------------------------

# The process of DIR's program (under Wine the Windows process, not the
# loader's script before it): the one in DIR whose name is the program's.
program_pid() {
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        if [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$1" ] && grep -qx 'VeskNT\(\.exe\)\?' "/proc/$pid/comm" 2>/dev/null; then
            echo "$pid"
            return
        fi
    done
}
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
sleep_to_second() {  # sleep_to_second S: until second S of the minute (the next one when past it)
    local now
    now=$(date +%s.%N)
    sleep "$(awk -v n="$now" -v s="$1" 'BEGIN { r = s - (n % 60); if (r <= 0) r += 60; printf "%.3f", r }')"
}

# tick_cpu_rows TICKS: for TICKS minutes the scheduler runs natively and under
# Wine, each over an empty table and over realistic tables of 10,000 and
# 100,000 entries of which none is due at the coming minute (written anew at
# second 40). The CPU time of all the process's threads is read at second 58
# and at second 3 of the next minute: what the tick cost, with the wake-up.
# Beside it, what reading the same file costs by itself.
tick_cpu_rows() {
    local ticks=$1 kinds="native wine" sizes="0 10000 100000" kind size dir k
    local -A pid
    for kind in $kinds; do
        for size in $sizes; do
            dir=$scratch/tick-cpu-$kind-$size && mkdir -p "$dir" && : >"$dir/VeskNT.tab"
            if [ "$kind" = native ]; then
                cp "$native/VeskNT" "$dir/"
                (cd "$dir" && exec ./VeskNT -debug >/dev/null 2>&1) &
            else
                cp "$windows/VeskNT.exe" "$dir/"
                (cd "$dir" && exec wine VeskNT.exe -debug >/dev/null 2>&1) &
            fi
            pids+=("$!")
        done
    done
    sleep 5
    for kind in $kinds; do
        for size in $sizes; do
            dir=$scratch/tick-cpu-$kind-$size
            pid[$kind-$size]=$(program_pid "$dir")
            [ -n "${pid[$kind-$size]}" ] || { echo "no program in $dir" >&2; return 1; }
            : >"$dir/cpu"
        done
    done
    for k in $(seq 1 "$ticks"); do
        sleep_to_second 40
        local next m h d w
        next=$(( ($(date +%s) / 60 + 1) * 60 ))
        read -r m h d w < <(date -d "@$next" '+%-M %-H %-d %w')
        for size in 10000 100000; do
            "$native/bench/make_table" realistic "$size" "$m" "$h" "$d" "$w" >"$scratch/realistic-$size.tab"
            for kind in $kinds; do
                cp "$scratch/realistic-$size.tab" "$scratch/tick-cpu-$kind-$size/VeskNT.tab.new"
                mv "$scratch/tick-cpu-$kind-$size/VeskNT.tab.new" "$scratch/tick-cpu-$kind-$size/VeskNT.tab"
            done
        done
        sleep_to_second 58
        local -A before
        for key in "${!pid[@]}"; do before[$key]=$(cpu_ns "${pid[$key]}"); done
        sleep_to_second 3
        for key in "${!pid[@]}"; do
            echo $(( $(cpu_ns "${pid[$key]}") - before[$key] )) >>"$scratch/tick-cpu-$key/cpu"
        done
    done
    for kind in $kinds; do
        for size in $sizes; do
            dir=$scratch/tick-cpu-$kind-$size
            kill -INT "${pid[$kind-$size]}"
            ! grep -q "Try to run\|Can't understand" "$dir/VeskNT.log" || { echo "$dir: something ran" >&2; return 1; }
        done
    done
    wait
    local read_native read_wine label
    for size in 10000 100000; do
        read_native=$("$native/bench/read_cost" "$scratch/realistic-$size.tab" | sed -E 's/read_ms=([0-9.]+).*/\1/')
        read_wine=$(wine "$windows/bench/read_cost.exe" "$(windows_path "$scratch/realistic-$size.tab")" |
            tr -d '\r' | sed -E 's/read_ms=([0-9.]+).*/\1/')
        row "Reading the realistic table of $size lines by itself (open, size, read, close; median of 101): native; Wine" \
            "$read_native ms; $read_wine ms" "(what the tick cannot go below)"
    done
    for kind in $kinds; do
        for size in $sizes; do
            label=$([ "$size" = 0 ] && echo "an empty table" || echo "the realistic table of $size lines, none due")
            row "Tick CPU, $kind, real clock, $label: min / median / max of $ticks" \
                "$(awk '{ printf "%.3f\n", $1 / 1e6 }' "$scratch/tick-cpu-$kind-$size/cpu" | summary3) ms" \
                "$([ "$size" = 0 ] && echo "(the wake-up)" || echo "(see docs/performance.md)")"
        done
    done
}
summary3() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f / %.3f / %.3f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
