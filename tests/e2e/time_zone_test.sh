#!/usr/bin/env bash
# A change of the system's time zone while the scheduler runs counts at the
# next poll, natively. The program runs in a mount namespace of its own,
# where /etc is a directory of the test's: first its link localtime is
# replaced, as `timedatectl set-timezone` does (UTC to UTC+5), then the file
# the link names is rewritten in place (to UTC-3). libfaketime puts the clock
# five seconds before each of the two minute ticks.
#   time_zone_test.sh native PROGRAM
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"
log=$scratch/VeskNT.log

if ! unshare -m true 2>/dev/null; then
    echo "skipped: no mount namespace can be made here (unshare -m needs CAP_SYS_ADMIN)"
    exit 77
fi

etc=$scratch/etc zones=$scratch/zones
mkdir -p "$etc" "$zones"
cp /etc/ld.so.cache "$etc/" 2>/dev/null
cp /usr/share/zoneinfo/Etc/UTC "$zones/utc"
cp /usr/share/zoneinfo/Etc/GMT-5 "$zones/east"
ln -s "$zones/utc" "$etc/localtime"

# The two ticks on the faked clock, and the hours of the entries due at them.
now=$(date +%s)
offset=$(( (60 - now % 60 + 55) % 60 ))
[ $offset -ne 0 ] || offset=60  # a moved clock, which timers do not follow: never the real one
printf '%+d\n' "$offset" >"$scratch/offset"
first=$(( (now + $(cat "$scratch/offset")) / 60 * 60 + 60 ))
second=$(( first + 60 ))
hour() { echo $(( ($1 + $2 * 3600 + 86400) / 3600 % 24 )); }
start_hour=$(hour $(( first - 5 )) 0)
printf '* %d * * "%s"\r\n' "$(hour $first 0)" "$scratch/record.sh utc" "$(hour $first 5)" "$scratch/record.sh east" \
    "$(hour $second -3)" "$scratch/record.sh west" >"$scratch/VeskNT.tab"
printf '#!/bin/sh\ntouch "%s/$1.ran"\n' "$scratch" >"$scratch/record.sh"
chmod +x "$scratch/record.sh"

(cd "$program_dir" && exec unshare -m sh -c \
    'mount --bind "$1" /etc && exec env LD_PRELOAD="$2" FAKETIME_TIMESTAMP_FILE="$3" FAKETIME_CACHE_DURATION=1 "$4" -debug' \
    sh "$etc" "$faketime_library" "$scratch/offset" "$copy") >/dev/null 2>&1 &
program_pid=$!
background_pids+=("$program_pid")
logged_at() {  # logged_at HOUR TEXT: a line of the log at that hour holds TEXT
    grep -q "^[0-9.]* $(printf '%02d' "$1"):[0-9][0-9]:[0-9][0-9] .*$2" "$log"
}

check "the run starts" await_file "$log" 5
check "its start message in UTC" logged_at "$start_hour" "has being started"
ln -s "$zones/east" "$etc/localtime.new" && mv -T "$etc/localtime.new" "$etc/localtime"
check "after the link is replaced the tick is matched in the new zone" await_file "$scratch/east.ran" 15
check "and not in the old one" test ! -e "$scratch/utc.ran"
check "and logged in the new zone" logged_at "$(hour $first 5)" "record.sh east"

cp /usr/share/zoneinfo/Etc/GMT+3 "$zones/east"  # the file the link names, rewritten
touch -d '2021-01-01 00:00:00' "$zones/east"
printf '%+d\n' "$(( $(cat "$scratch/offset") + 55 ))" >"$scratch/offset"
check "after the file is rewritten the next tick is matched in its zone" await_file "$scratch/west.ran" 15
check "and logged in it" logged_at "$(hour $second -3)" "record.sh west"
kill -INT "$program_pid"
wait "$program_pid"
check "the stop message follows" grep -q "has beeing stopped" <(tail -1 "$log")

finish
