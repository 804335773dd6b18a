#!/usr/bin/env bash
# The fleet store's client against a real etcd (Debian's etcd-server), which
# this script starts on loopback ports of its own with its data in the
# scratch directory, pauses, and stops, by its pid. The test program runs
# once for each state of the store (running, paused, gone); between the
# first two, two hosts claim the same round of keys at once, and each key
# must have exactly one winner, which the other host names. Natively the
# store also listens for https, with certificates of an authority made here
# (openssl), and asks for a client certificate there; natively its files
# are named to the client, under Wine they go into the machine's stores.
#   fleet_store_test.sh RUNNER TEST_PROGRAM CLAIM_PROGRAM     RUNNER is native or wine
set -uo pipefail
runner=${1:?native or wine}
tests=${2:?the program fleet_store_etcd_tests}
claimer=${3:?the program fleet_claim}
source_dir=${VESK_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
etcd=${VESK_ETCD_PROGRAM:-/usr/bin/etcd}
[ -x "$etcd" ] || { echo "no etcd at $etcd: tools/setup installs Debian's etcd-server"; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-e2e.XXXXXX")
etcd_pid=""
cleanup() {
    if [ -n "$etcd_pid" ]; then
        kill -KILL "$etcd_pid" 2>/dev/null
        wait "$etcd_pid" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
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

run=()
if [ "$runner" = wine ]; then
    export WINEPREFIX=${WINEPREFIX:?the build tree\'s prefix}
    "$source_dir/tools/wine-prefix" up "$WINEPREFIX"
    export WINEARCH=win32 WINEDEBUG=-all LC_ALL=C
    run=(wine)
fi

# A port of loopback that nothing listens on now.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}

# The test's own authority, the store's certificate for 127.0.0.1 (which the
# gateway inside etcd also shows as a client to the store's own https
# listener) and a client's.
tls=$scratch/tls
mkdir -p "$tls"
make_certificate() {  # make_certificate NAME SUBJECT EXTENSIONS
    openssl req -newkey rsa:2048 -nodes -keyout "$tls/$1-key.pem" -out "$tls/$1.csr" -subj "$2" 2>/dev/null &&
        printf '%b' "$3" >"$tls/$1.ext" &&
        openssl x509 -req -in "$tls/$1.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" -CAcreateserial \
            -out "$tls/$1.pem" -days 2 -extfile "$tls/$1.ext" 2>/dev/null
}
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" -days 2 \
    -subj "/CN=VeskNT test authority" 2>/dev/null &&
    make_certificate server /CN=127.0.0.1 \
        'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth,clientAuth\n' &&
    make_certificate client /CN=fleet 'extendedKeyUsage=clientAuth\n' ||
    { echo "the certificates could not be made"; exit 1; }

# Starts the store; a port taken meanwhile by another program makes it try
# again with others. Tokens of its authentication last two seconds unused.
start_store() {
    local attempt
    for attempt in 1 2 3; do
        client_port=$(free_port)
        tls_port=$(free_port)
        peer_port=$(free_port)
        closed_port=$(free_port)
        rm -rf "$scratch/data"
        "$etcd" --name fleet-test --data-dir "$scratch/data" \
            --listen-client-urls "http://127.0.0.1:$client_port,https://127.0.0.1:$tls_port" \
            --advertise-client-urls "http://127.0.0.1:$client_port" \
            --listen-peer-urls "http://127.0.0.1:$peer_port" \
            --initial-advertise-peer-urls "http://127.0.0.1:$peer_port" \
            --initial-cluster "fleet-test=http://127.0.0.1:$peer_port" \
            --heartbeat-interval 10 --election-timeout 100 --auth-token-ttl 2 \
            --cert-file "$tls/server.pem" --key-file "$tls/server-key.pem" \
            --trusted-ca-file "$tls/ca.pem" --client-cert-auth \
            --logger zap --log-level error >"$scratch/etcd.log" 2>&1 &
        etcd_pid=$!
        local tries=200
        while [ $tries -gt 0 ] && kill -0 "$etcd_pid" 2>/dev/null; do
            if (exec 3<>"/dev/tcp/127.0.0.1/$client_port") 2>/dev/null; then
                return 0
            fi
            sleep 0.05
            tries=$((tries - 1))
        done
        kill -KILL "$etcd_pid" 2>/dev/null
        wait "$etcd_pid" 2>/dev/null
        etcd_pid=""
    done
    echo "etcd did not start:"
    cat "$scratch/etcd.log"
    return 1
}
start_store || exit 1

export VESK_ETCD=http://127.0.0.1:$client_port
export VESK_CLOSED_URL=http://127.0.0.1:$closed_port
export VESK_ETCD_VERSION=$("$etcd" --version | sed -n 's/^etcd Version: //p')
if [ "$runner" = native ]; then
    export VESK_ETCD_TLS=https://127.0.0.1:$tls_port VESK_TLS_DIR=$tls
else
    # Wine's WinHTTP matches a certificate's names to the server's only as
    # DNS names, so the store is reached by "localhost" there; the client's
    # certificate goes into the machine's store from a PKCS #12 file
    # encrypted as older Windows reads them.
    openssl pkcs12 -export -in "$tls/client.pem" -inkey "$tls/client-key.pem" -out "$tls/client.pfx" -passout pass: \
        -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 ||
        { echo "the client's PKCS #12 file could not be made"; exit 1; }
    export VESK_ETCD_TLS=https://localhost:$tls_port VESK_TLS_DIR=$(winepath -w "$tls")
    export VESK_CLIENT_THUMBPRINT=$(openssl x509 -in "$tls/client.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
fi

pass() {  # pass STATE SUITES: the test program's suites for the store in that state
    echo "--- the store $1"
    VESK_ETCD_STATE=$1 "${run[@]}" "$tests" --gtest_brief=1 --gtest_filter="$2"
}

check "the client against the running store" pass running '-FleetStorePausedTest.*:FleetStoreGoneTest.*:FleetStoreUntrustedTest.*'
# In a process of its own, where no authority of the test has been trusted yet.
check "a store whose authority is not trusted" pass running 'FleetStoreUntrustedTest.*'

# Two hosts at once, each claiming the same 200 keys.
"${run[@]}" "$claimer" "$VESK_ETCD" host-a 200 >"$scratch/a.out" 2>&1 &
a_pid=$!
"${run[@]}" "$claimer" "$VESK_ETCD" host-b 200 >"$scratch/b.out" 2>&1 &
b_pid=$!
wait "$a_pid"
a_status=$?
wait "$b_pid"
b_status=$?
check "both hosts claimed every key" test "$a_status" -eq 0 -a "$b_status" -eq 0
one_winner() {
    tr -d '\r' <"$scratch/a.out" | sed 's/^/a /' >"$scratch/both"
    tr -d '\r' <"$scratch/b.out" | sed 's/^/b /' >>"$scratch/both"
    awk '
        $3 == "won" { won[$2]++; winner[$2] = "host-" $1 }
        $3 == "held" { held[$2] = $5 }
        END {
            bad = 0
            for (i = 0; i < 200; i++) {
                if (won[i] != 1 || held[i] != winner[i]) {
                    print "key " i ": won " won[i] + 0 " times, by " winner[i] ", the other names " held[i]
                    bad = 1
                }
            }
            exit bad
        }' "$scratch/both"
}
check "each key has exactly one winner, whom the other host names" one_winner
[ $failures -eq 0 ] || { head -5 "$scratch/a.out" "$scratch/b.out"; }

kill -STOP "$etcd_pid"
check "the client against the paused store" pass paused 'FleetStorePausedTest.*'
kill -CONT "$etcd_pid"

kill -TERM "$etcd_pid"
wait "$etcd_pid"
etcd_pid=""
check "the client once the store has ended" pass gone 'FleetStoreGoneTest.*'

if [ $failures -ne 0 ]; then
    echo "--- etcd's log"
    tail -20 "$scratch/etcd.log"
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
