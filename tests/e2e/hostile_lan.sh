#!/usr/bin/env bash
# A hostile LAN: a host that sends what it likes (tests/e2e/hostile_host) floods the PC with
# malformed, oversized (up to 65,507 bytes), truncated and forged datagrams while vyrctl searches,
# reads and upgrades. The real module is found and read correctly, memory stays bounded, nothing
# wrong is sent to the module, forged MACs stop at the search list's limit, a forged name cannot
# reach the terminal as escape sequences, and forged TFTP acknowledgements and read requests from
# another address change nothing in an upgrade.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" != "--in-lab" ]; then
    build="$(realpath "$1")"
    lab_tmp="$(mktemp -d)"
    trap 'rm -rf "$lab_tmp"' EXIT
    mkdir -p "$lab_tmp/store"
    # Host 1 (10.77.1.11) is the real module; host 2 (10.77.1.12) is the hostile host: its own
    # simulator is silent and off the search port, so the flood can be sent from port 1901.
    "$here/../../tools/netlab" --vyrsim "$build/vyrsim" --modules 2 \
        --host-args 1 "--capture $lab_tmp/capture1.txt --boot-loader store=$lab_tmp/store" \
        --host-args 2 '--silent --port 1999' \
        -- bash "$0" --in-lab "$build" "$lab_tmp"
    exit $?
fi

build="$2"
lab_tmp="$3"
source "$here/config_lib.bash"
# No flood outlives the test, whatever ends it.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
vyrctl=("$build/vyrctl" --timeout 2 --config-dir "$lab_tmp/config")
hostile_pid="${NETLAB_HOST_PIDS##* }"
# Runs hostile_host on the hostile host; nsenter executes it in its own place, so `$!` of a flood
# started in the background is the flood's own process.
hostile() { nsenter -t "$hostile_pid" -n -- "$build/hostile_host" "$@"; }
flood() { nsenter -t "$hostile_pid" -n -- "$build/hostile_host" "$@" >/dev/null & }

# Runs a command, sampling its resident memory; the peak in kB goes to $peak_kb. The sanitizers'
# quarantine of freed memory is kept small, so the figure is what the program holds.
run_measured() {
    set +e
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1" "$@" >"$lab_tmp/out" 2>"$lab_tmp/err" &
    local pid=$! rss
    peak_kb=0
    while kill -0 "$pid" 2>/dev/null; do
        rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
        [ "${rss:-0}" -le "$peak_kb" ] || peak_kb=$rss
        sleep 0.1
    done
    wait "$pid"
    rc=$?
    set -e
    out="$(cat "$lab_tmp/out")"
    err="$(cat "$lab_tmp/err")"
}

# The quiet LAN first: the reference for memory.
run_measured "${vyrctl[@]}" search
[ "$rc" -eq 0 ] || fail "search on a quiet LAN: exit $rc: $err"
quiet_kb=$peak_kb
echo "search on a quiet LAN: peak $quiet_kb kB"

# 1. Junk of every length during a search: the real module, and nothing else, is listed.
flood junk --to 10.77.1.1 --count 0 --seed 1
flood=$!
run_measured "${vyrctl[@]}" search
kill "$flood" 2>/dev/null || true
wait "$flood" 2>/dev/null || true
echo "search under junk: peak $peak_kb kB"
[ "$rc" -eq 0 ] || fail "search under junk: exit $rc: $err"
contains "$out" '^10\.77\.1\.11 +02 77 01 01 00 00 2002 +VYR-H1$' "search under junk: the real module"
contains "$out" '^1 module found$' "search under junk: nothing else"
[ "$peak_kb" -le $((quiet_kb + 65536)) ] || fail "search under junk: memory grew from $quiet_kb to $peak_kb kB"

# 2. A read while forged settings replies and junk arrive from another address: the module's own
# settings are shown, and the module gets only well-formed search and read frames.
flood settings-spoof --to 10.77.1.1 --count 0
flood=$!
flood junk --to 10.77.1.1 --count 0 --seed 3
flood2=$!
run_measured "${vyrctl[@]}" read 02:77:01:01:00:00
kill "$flood" "$flood2" 2>/dev/null || true
wait "$flood" "$flood2" 2>/dev/null || true
echo "read under spoofed replies: peak $peak_kb kB"
[ "$rc" -eq 0 ] || fail "read under spoofed replies: exit $rc: $err"
contains "$out" '^ModName=VYR-H1$' "read under spoofed replies: the module's name"
contains "$out" '^StaticIP=10\.77\.1\.11$' "read under spoofed replies: the module's address"
lacks "$out" 'SPOOFED' "read under spoofed replies"
check_frames_well_formed "$lab_tmp/capture1.txt"
lacks "$(cut -d' ' -f3 "$lab_tmp/capture1.txt" | sort -u | tr '\n' ' ')" '0[2456789A]|0B' \
    "only search and read frames reached the module"

# 3. Forged search replies with random MACs: the list stops at its limit and says so.
flood search-flood --to 10.77.1.1 --count 0 --seed 4
flood=$!
# A long listen: the search ends as soon as the list is full, however slowly the flood arrives.
run_measured "${vyrctl[@]}" --timeout 60 search
kill "$flood" 2>/dev/null || true
wait "$flood" 2>/dev/null || true
echo "search under a flood of forged MACs: peak $peak_kb kB, $(grep -c 'FORGED' <<<"$out") forged rows"
[ "$rc" -eq 0 ] || fail "search under forged MACs: exit $rc: $err"
contains "$out" '^16384 modules found$' "forged MACs: the list stops at its limit"
contains "$err" 'list limit of 16384 modules was reached' "forged MACs: the limit is reported"
[ "$peak_kb" -le $((quiet_kb + 65536)) ] || fail "search under forged MACs: memory grew from $quiet_kb to $peak_kb kB"

# 4. A forged name with escape sequences reaches the terminal without a control character.
# Sent every 0.1 s until the search is over, so a slow start of vyrctl cannot miss it.
flood escape-name --to 10.77.1.1 --count 0 --rate 10
flood=$!
expect_exit 0 "search with a forged name" -- "${vyrctl[@]}" search
kill "$flood" 2>/dev/null || true
wait "$flood" 2>/dev/null || true
contains "$out" '^10\.77\.1\.66 ' "the forged module is listed"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$lab_tmp/out"; then
    fail "a control character reached the terminal: $(od -c "$lab_tmp/out" | head)"
fi

# 5. An upgrade while another address sends TFTP acknowledgements of every block, read requests and
# BOOTP requests (4000 a second, so the module's own acknowledgements are not simply crowded out of
# the socket): the module receives the image intact.
head -c 200000 /dev/urandom >"$lab_tmp/image.bin"
flood tftp-spoof --to 10.77.1.1 --from-port 0 --count 0 --rate 4000
flood=$!
run_measured "${vyrctl[@]}" upgrade --ip 10.77.1.11 --mac "02 77 01 01 00 00" "$lab_tmp/image.bin"
kill "$flood" 2>/dev/null || true
wait "$flood" 2>/dev/null || true
[ "$rc" -eq 0 ] || fail "upgrade under spoofed TFTP: exit $rc: $err"
want="$(sha256sum <"$lab_tmp/image.bin")"
for _ in $(seq 100); do
    [ ! -f "$lab_tmp/store/027701010000.bin" ] || [ "$(sha256sum <"$lab_tmp/store/027701010000.bin")" != "$want" ] || break
    sleep 0.05
done
[ -f "$lab_tmp/store/027701010000.bin" ] && [ "$(sha256sum <"$lab_tmp/store/027701010000.bin")" = "$want" ] ||
    fail "upgrade under spoofed TFTP: the image did not arrive intact"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "hostile LAN: all checks passed"
