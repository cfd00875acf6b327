#!/usr/bin/env bash
# The upgrade window's multi-module mode upgrades 4 simulated modules: the window (as vyrconfig makes
# it, with the main window's endpoint) takes the 4 listed modules, one 100 KiB image goes to each in
# its own form (host 2's flags say plain, the others take it enciphered), every row reports the
# module upgraded from version 2002 to 2003 and found again, and each boot loader stored exactly the
# file (SHA-256 of what it stored after deciphering).
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
[ -x "$build/upgrade_window_lab" ] || { echo "FAIL: $build/upgrade_window_lab is missing (a build with the desktop application)" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/store" "$tmp/config"
head -c 102400 /dev/urandom >"$tmp/firmware.bin"

fail() {
    echo "FAIL: $*" >&2
    cat "$tmp"/lab/host*.log >&2 2>/dev/null || true
    exit 1
}

QT_QPA_PLATFORM=offscreen "$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 4 --keep-dir "$tmp/lab" \
    --sim-args "--boot-loader store=$tmp/store" --host-args 2 '--upgrade-flags 1,0' -- \
    "$build/upgrade_window_lab" "$tmp/config" "$tmp/firmware.bin" 4 >"$tmp/rows" 2>"$tmp/err" ||
    fail "the window did not upgrade every module: $(cat "$tmp/rows" "$tmp/err")"

want="$(sha256sum <"$tmp/firmware.bin" | cut -d' ' -f1)"
for i in 1 2 3 4; do
    mac="027701$(printf '%02d' "$i")0000"
    [ -f "$tmp/store/$mac.bin" ] || fail "module $i stored no image"
    got="$(sha256sum <"$tmp/store/$mac.bin" | cut -d' ' -f1)"
    [ "$got" = "$want" ] || fail "module $i stored an image with SHA-256 $got, the file has $want"
    grep -q "^02 77 01 0$i 00 00 | 10.77.1.1$i | VYR-H$i | 2002 | .* | upgraded: version 2002 -> 2003$" "$tmp/rows" ||
        fail "row of module $i: $(cat "$tmp/rows")"
done
grep -q "^02 77 01 02 00 00 | .* | plain | " "$tmp/rows" || fail "host 2 did not take the image plain: $(cat "$tmp/rows")"
[ "$(grep -c " | enciphered | " "$tmp/rows")" = 3 ] || fail "three modules take it enciphered: $(cat "$tmp/rows")"
grep -q "received 102400 bytes (plain)" "$tmp/lab/host2.log" || fail "host 2's boot loader did not store it plain"
for i in 1 3 4; do
    grep -q "received 102400 bytes (deciphered)" "$tmp/lab/host$i.log" || fail "host $i's boot loader did not decipher"
done
grep -q "^status: Finished: 4 upgraded, 0 failed, 0 not sent$" "$tmp/rows" || fail "status: $(cat "$tmp/rows")"
echo "4 modules upgraded through the window; stored images match the file"
