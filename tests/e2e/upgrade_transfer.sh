#!/usr/bin/env bash
# Firmware images of 0, 512, 1000 and 10000 bytes and 1 MiB reach a simulated boot loader intact
# through `vyrctl upgrade`, enciphered and plain: the SHA-256 of what the boot loader stored (after
# deciphering) equals the file's. Without --plain/--cipher the module's search reply decides. The
# progress lines of the 10000-byte image are the described ones, and --json reports the events.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/store"

for size in 0 512 1000 10000 1048576; do
    head -c "$size" /dev/urandom >"$tmp/img$size.bin"
done

cat >"$tmp/inner.sh" <<'INNER'
set -euo pipefail
tmp=$1 vyrctl=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
check() { # MAC-file image: the boot loader stores the image before it acknowledges the final block
    [ -f "$tmp/store/$1.bin" ] && [ "$(sha256sum <"$tmp/store/$1.bin")" = "$(sha256sum <"$2")" ] ||
        fail "$2 did not arrive intact at $1"
}
# Host 1 has no upgrade flags (enciphered image), host 2 has flag 17 set (plain image).
for size in 0 512 1000 10000 1048576; do
    img="$tmp/img$size.bin"
    rm -f "$tmp"/store/*
    "$vyrctl" upgrade --ip 10.77.1.11 --mac "02 77 01 01 00 00" "$img" >"$tmp/out1-$size" || fail "host 1, $size bytes"
    check 027701010000 "$img"
    rm -f "$tmp"/store/*
    "$vyrctl" upgrade --ip 10.77.1.12 --mac 027701020000 "$img" >"$tmp/out2-$size" || fail "host 2, $size bytes"
    check 027701020000 "$img"
done
# The flags may be overridden; --json gives one event per line.
rm -f "$tmp"/store/*
"$vyrctl" upgrade --ip 10.77.1.12 --mac 027701020000 "$tmp/img1048576.bin" --plain --json >"$tmp/json"
check 027701020000 "$tmp/img1048576.bin"
INNER

"$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 2 --keep-dir "$tmp/lab" \
    --sim-args "--boot-loader store=$tmp/store" --host-args 2 '--upgrade-flags 1,0' -- \
    bash "$tmp/inner.sh" "$tmp" "$build/vyrctl" || { cat "$tmp"/lab/host*.log >&2; exit 1; }

fail() { echo "FAIL: $*" >&2; exit 1; }
grep -q "received 1048576 bytes (deciphered)" "$tmp/lab/host1.log" || fail "host 1 did not decipher"
grep -q "received 1048576 bytes (plain)" "$tmp/lab/host2.log" || fail "host 2 did not take the image plain"
expected="Image goes enciphered (upgrade flags of 10.77.1.11)
Searching device...
Find Device,Ready to upgrade..."
for p in 5 11 16 21 26 32 37 42 47 53 58 63 68 74 79 84 89 95 100; do
    expected+=$'\n'"Upgrade progress...$p%"
done
expected+=$'\n'"Upgrade successful.please restore factory default."
[ "$(cat "$tmp/out1-10000")" = "$expected" ] || fail "progress of 10000 bytes: $(cat "$tmp/out1-10000")"
[ "$(grep -c 'Upgrade progress' "$tmp/out1-0")" = 1 ] && grep -q 'progress...100%' "$tmp/out1-0" ||
    fail "progress of an empty image: $(cat "$tmp/out1-0")"
# The stream of docs/json.md: one compact document per line, each with its format version.
grep -qx '{"document":"upgrade","event":"status","formatVersion":1,"percent":50,"text":"Upgrade progress...50%"}' \
    "$tmp/json" || fail "no JSON status event at 50%"
# One status event per percent (0 to 100) beside the searching and ready texts, not one per block.
progress_events=$(grep -c '"event":"status".*"text":"Upgrade progress' "$tmp/json")
[ "$progress_events" = 101 ] || fail "$progress_events progress events for 2049 blocks"
head -n1 "$tmp/json" | grep -q '"event":"mode","formatVersion":1,"ignoredReplies":0,"image":"plain","source":"--plain"' ||
    fail "first event: $(head -n1 "$tmp/json")"
grep -Eq '^\{"blocks":2049,"document":"upgrade","event":"end","exitCode":0,"formatVersion":1,"packetsSent":20[4-9][0-9],"result":"success","transferMs":[0-9.e+]+\}$' \
    "$tmp/json" ||
    fail "JSON end event: $(tail -1 "$tmp/json")"
# Every upgrade raised the firmware version by one.
grep -q "now version 2008" "$tmp/lab/host2.log" || fail "host 2 version: $(grep version "$tmp/lab/host2.log" | tail -1)"
echo "upgrade transfer: ok"
