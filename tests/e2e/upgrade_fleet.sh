#!/usr/bin/env bash
# Mass upgrade: `vyrctl upgrade FILE --all` upgrades 8 simulated modules at once on one upgrade
# endpoint and each stores the image intact (SHA-256 of what each boot loader stored):
#   host 1: one simulator playing 6 modules with their own addresses 10.77.1.100-105 (six boot
#     loaders in one process, receiving at once), upgrade flags 0: the image goes enciphered;
#   host 2: two modules out of the carton sharing 10.77.1.50, flag 17 set: plain, one at a time
#     (the second woken only after the first stored its image and was found again).
# The report names each module's version before and after, --json gives one result per module and
# the end, and the exit code is 0. Then: a module named that does not answer is reported (exit 3)
# while the named one that answers is upgraded, several named modules without --yes are refused
# before anything is sent, and --trace prints the datagrams the upgrade endpoint receives.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/store"
head -c 262144 /dev/urandom >"$tmp/img.bin"
head -c 1500 /dev/urandom >"$tmp/small.bin"

cat >"$tmp/inner.sh" <<'INNER'
set -euo pipefail
tmp=$1 vyrctl=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
macs="021000000001 021000000002 021000000003 021000000004 021000000005 021000000006 022000000001 022000000002"
stored_ok() { # IMAGE: every module's stored image equals it
    local want mac all=0
    want="$(sha256sum <"$1")"
    for _ in $(seq 100); do
        all=1
        for mac in $macs; do
            [ -f "$tmp/store/$mac.bin" ] && [ "$(sha256sum <"$tmp/store/$mac.bin")" = "$want" ] || all=0
        done
        [ "$all" = 0 ] || return 0
        sleep 0.05
    done
    return 1
}

code=0
"$vyrctl" --timeout 1 upgrade "$tmp/img.bin" --all --yes --jobs 8 >"$tmp/out" 2>"$tmp/err" || code=$?
[ "$code" = 0 ] || fail "mass upgrade: exit $code: $(cat "$tmp/err")"
stored_ok "$tmp/img.bin" || fail "not every module stored the image intact: $(ls -l "$tmp/store")"
for mac in 02\ 10\ 00\ 00\ 00\ 0{1,2,3,4,5,6} 02\ 20\ 00\ 00\ 00\ 0{1,2}; do
    grep -Eq "^$mac +10\.77\.1\.[0-9]+ +upgraded  version 2002 -> 2003" "$tmp/out" ||
        fail "no report line for $mac: $(cat "$tmp/out")"
done
grep -Eq '^02 10 00 00 00 01 +10\.77\.1\.100 +image goes enciphered \(upgrade flags of 10\.77\.1\.100\)' "$tmp/out" ||
    fail "form of host 1's modules: $(grep 'image goes' "$tmp/out")"
grep -Eq '^02 20 00 00 00 02 +10\.77\.1\.50 +image goes plain \(upgrade flags of 10\.77\.1\.50\)' "$tmp/out" ||
    fail "form of host 2's modules: $(grep 'image goes' "$tmp/out")"
grep -Eq '^02 10 00 00 00 03 +10\.77\.1\.102 +Upgrade progress\.\.\.50%$' "$tmp/out" || fail "no progress line at 50%"
grep -qx "8 modules: 8 upgraded" "$tmp/out" || fail "summary: $(tail -1 "$tmp/out")"

# Host 1's six modules received at the same time: each was woken before the first finished.
log1="$NETLAB_DIR/host1.log"
first_done=$(grep -n 'received 262144 bytes' "$log1" | head -1 | cut -d: -f1)
last_woken=$(grep -n ': woken' "$log1" | tail -1 | cut -d: -f1)
[ -n "$first_done" ] && [ "$last_woken" -lt "$first_done" ] || fail "host 1's modules were not upgraded at once:
$(grep -E 'woken|received' "$log1")"
# Host 2's two modules share an address: the second woken only after the first received its image.
log2="$NETLAB_DIR/host2.log"
grep -E 'woken|received' "$log2" | sed 's/ sha256.*//' >"$tmp/order2"
expected_order="boot loader 022000000001: woken
boot loader 022000000001: received 262144 bytes (plain)
boot loader 022000000002: woken
boot loader 022000000002: received 262144 bytes (plain)"
[ "$(cat "$tmp/order2")" = "$expected_order" ] || fail "modules sharing an address did not go one at a time:
$(cat "$tmp/order2")"

# --json: a mode and a result per module, and the end with every result.
rm -f "$tmp"/store/*
code=0
"$vyrctl" --timeout 1 upgrade "$tmp/small.bin" --match ip=10.77.1.100/31 --yes --json >"$tmp/json" 2>"$tmp/err" ||
    code=$?
[ "$code" = 0 ] || fail "JSON upgrade: exit $code: $(cat "$tmp/err")"
[ "$(grep -c '"event":"mode"' "$tmp/json")" = 2 ] || fail "mode events: $(grep -c '"event":"mode"' "$tmp/json")"
[ "$(grep -c '"event":"result"' "$tmp/json")" = 2 ] || fail "result events"
tail -n1 "$tmp/json" | grep -Eq '^\{"count":2,"document":"upgrade","event":"end","exitCode":0,"formatVersion":1,"modules":\[' ||
    fail "end event: $(tail -n1 "$tmp/json")"
[ "$(grep -c '"event":"result".*"newVersion":2004' "$tmp/json")" = 2 ] || fail "new versions: $(grep result "$tmp/json")"

# A named module that does not answer: reported, the other named one is upgraded, exit 3.
rm -f "$tmp"/store/*
code=0
"$vyrctl" --timeout 1 upgrade "$tmp/small.bin" 021000000004 029900000001 --yes >"$tmp/out" 2>"$tmp/err" || code=$?
[ "$code" = 3 ] || fail "one named module missing: exit $code"
grep -q "02 99 00 00 00 01 .*failed.*did not answer the search; nothing was sent" "$tmp/out" ||
    fail "missing module: $(cat "$tmp/out")"
grep -Eq "^02 10 00 00 00 04 +10\.77\.1\.103 +upgraded" "$tmp/out" || fail "the answering module: $(cat "$tmp/out")"
cmp -s "$tmp/store/021000000004.bin" "$tmp/small.bin" || fail "the answering module's image"

# Several named modules without a terminal and without --yes: refused, nothing sent, no wake-up.
before=$(grep -c ': woken' "$NETLAB_DIR/host1.log")
code=0
"$vyrctl" --timeout 1 upgrade "$tmp/small.bin" 021000000004 021000000005 </dev/null >"$tmp/out" 2>"$tmp/err" ||
    code=$?
[ "$code" = 2 ] || fail "no --yes: exit $code"
grep -q -- "--yes" "$tmp/err" || fail "no --yes: $(cat "$tmp/err")"
sleep 0.3
[ "$(grep -c ': woken' "$NETLAB_DIR/host1.log")" = "$before" ] || fail "a module was woken without --yes"

# --trace: what the upgrade endpoint receives, too (read requests and acknowledgements from the
# module's own address).
code=0
"$vyrctl" --timeout 1 --trace upgrade "$tmp/small.bin" 021000000006 >"$tmp/out" 2>"$tmp/err" || code=$?
[ "$code" = 0 ] || fail "traced upgrade: exit $code: $(cat "$tmp/err")"
grep -Eq '^ +[0-9.]+ < port 69 from 10\.77\.1\.105:13633 read request: 00 01 66 69' "$tmp/err" ||
    fail "no received read request in the trace: $(grep ' port ' "$tmp/err" | head -5)"
grep -Eq '^ +[0-9.]+ < port 40300 from 10\.77\.1\.105:13633 ack 3: 00 04 00 03$' "$tmp/err" ||
    fail "no received final acknowledgement in the trace"
grep -Eq '^ +[0-9.]+ > port 40300 to 10\.77\.1\.105:13633 data block 3 \(476 bytes\): 00 03 00 03' "$tmp/err" ||
    fail "no sent data block in the trace"
grep -Eq '^ +[0-9.]+ < port 67 from [0-9.]+:68 BOOTP request of 02 10 00 00 00 06' "$tmp/err" ||
    fail "no received BOOTP request in the trace"
[ "$failures" = 0 ]
INNER

"$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 2 --keep-dir "$tmp/lab" \
    --sim-args "--boot-loader store=$tmp/store" \
    --host-args 1 '--count 6 --ip 10.77.1.100 --mac 02:10:00:00:00:01 --name F-%n' \
    --host-args 2 '--count 2 --factory --ip 10.77.1.50 --mac 02:20:00:00:00:01 --upgrade-flags 1,0' -- \
    bash "$tmp/inner.sh" "$tmp" "$build/vyrctl" || { tail -n 30 "$tmp"/lab/host*.log >&2; exit 1; }
echo "upgrade fleet: ok"
