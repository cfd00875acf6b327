#!/usr/bin/env bash
# The virtual LAN works end to end: on two segments, a search broadcast through the
# configuration endpoint reaches the modules behind both of the PC's interfaces, each module
# answers, and after the lab ends none of its processes is left.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Hosts 1 and 3 sit on segment 1, hosts 2 and 4 on segment 2; host 3 simulates three modules
# and sends every reply twice.
"$root/tools/netlab" --vyrsim "$build/vyrsim" --segments 2 --modules 4 \
    --sim-args "--capture $tmp/capture{host}.txt" --host-args 3 '--count 3 --duplicate 1' -- \
    bash -c 'echo "$NETLAB_SIM_PIDS $NETLAB_HOST_PIDS $NETLAB_PC_PID" >"$0/pids" && "$1" --wait-ms 1500' \
    "$tmp" "$build/tests/sim/netlab_probe" >"$tmp/out"

fail() {
    echo "FAIL: $*" >&2
    cat "$tmp/out" >&2
    exit 1
}

grep -q "^replies 9 distinct 6$" "$tmp/out" || fail "expected 9 replies from 6 modules"
grep -q "from 10.77.1.13$" "$tmp/out" || fail "no reply from segment 1"
grep -q "from 10.77.2.12$" "$tmp/out" || fail "no reply from segment 2"
# One search frame per segment: a module hears it once, byte for byte.
for i in 1 2 3 4; do
    [ "$(cat "$tmp/capture$i.txt")" = "FF 01 01 02" ] || fail "host $i captured: $(cat "$tmp/capture$i.txt")"
done
for pid in $(cat "$tmp/pids"); do
    if kill -0 "$pid" 2>/dev/null; then
        fail "process $pid of the lab is still running"
    fi
done
echo "netlab smoke: ok"
