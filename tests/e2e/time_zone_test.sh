#!/usr/bin/env bash
# A change of the system's time zone while the scheduler runs counts at
# once: natively the zone file is looked at again at every reading of the
# clock. The program runs in a mount namespace of its own, where
# /etc/localtime is a file of the test's, which is rewritten from UTC to
# UTC+5 between the start message and the first minute tick (libfaketime
# puts the clock five seconds before a minute).
#   time_zone_test.sh native PROGRAM
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh" "$@"
faketime_library=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
log=$scratch/VeskNT.log

if ! unshare -m true 2>/dev/null; then
    echo "skipped: no mount namespace can be made here (unshare -m needs CAP_SYS_ADMIN)"
    exit 77
fi

zone=$scratch/localtime
cp /usr/share/zoneinfo/Etc/UTC "$zone"
touch -d '2020-01-01 00:00:00' "$zone"

# The first tick, on the faked clock, and the hour it has in either zone.
now=$(date +%s)
offset=$(( (60 - now % 60 + 55) % 60 ))
tick=$(( (now + offset) / 60 * 60 + 60 ))
start_hour=$(( (now + offset) / 3600 % 24 ))
utc_hour=$(( tick / 3600 % 24 ))
east_hour=$(( (tick + 5 * 3600) / 3600 % 24 ))
printf '* %d * * "%s"\r\n* %d * * "%s"\r\n' \
    "$utc_hour" "$scratch/record.sh utc" "$east_hour" "$scratch/record.sh east" >"$scratch/VeskNT.tab"
printf '#!/bin/sh\ntouch "%s/$1.ran"\n' "$scratch" >"$scratch/record.sh"
chmod +x "$scratch/record.sh"

(cd "$program_dir" && exec unshare -m sh -c \
    'mount --bind "$1" /etc/localtime && exec env LD_PRELOAD="$2" FAKETIME="+$3" "$4" -debug' \
    sh "$zone" "$faketime_library" "$offset" "$copy") >/dev/null 2>&1 &
program_pid=$!
background_pids+=("$program_pid")

check "the run starts" await_file "$log" 5
check "its start message in UTC" grep -q "^[0-9.]* $(printf '%02d' "$start_hour"):" "$log"
cp /usr/share/zoneinfo/Etc/GMT-5 "$zone"  # the same file, so the bind mount sees it
touch -d '2021-01-01 00:00:00' "$zone"
check "the tick is matched in the new zone" await_file "$scratch/east.ran" 15
check "and not in the old one" test ! -e "$scratch/utc.ran"
check "and logged in the new zone" grep -q "^[0-9.]* $(printf '%02d' "$east_hour"):[0-9][0-9]:0[0-9] Try to run task" "$log"
kill -INT "$program_pid"
wait "$program_pid"
check "the stop message follows" grep -q "has beeing stopped" <(tail -1 "$log")

finish
