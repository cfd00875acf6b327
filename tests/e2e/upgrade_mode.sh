#!/usr/bin/env bash
# `vyrctl upgrade` without --plain/--cipher takes the form of the image (enciphered or plain) only
# from search replies sent from the address they carry, and sends nothing when it cannot know:
#   host 1 (flags 0: enciphered) beside host 2, which answers for host 1's MAC claiming host 1's
#     address with a flag set (a forged reply): ignored, the image goes enciphered and arrives intact;
#   hosts 3 and 4 answer for one MAC from their own addresses with flags that disagree: refused;
#   no module has the MAC: refused; only a forged reply (host 5 claims an address not its own): refused.
# No refused upgrade wakes a module.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/store"
head -c 3000 /dev/urandom >"$tmp/img.bin"

cat >"$tmp/inner.sh" <<'INNER'
set -euo pipefail
tmp=$1 vyrctl=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
upgrade() { # NAME IP MAC: runs vyrctl --json; sets code
    code=0
    "$vyrctl" upgrade --ip "$2" --mac "$3" "$tmp/img.bin" --json >"$tmp/out-$1" 2>"$tmp/err-$1" || code=$?
}

upgrade forged 10.77.1.11 027701010000
[ "$code" = 0 ] || fail "forged reply beside the module: exit $code: $(cat "$tmp/err-forged")"
grep -q '"event":"mode","formatVersion":1,"image":"enciphered","source":"upgrade flags of 10.77.1.11"' \
    "$tmp/out-forged" || fail "mode event: $(head -n1 "$tmp/out-forged")"
[ "$(head -n1 "$tmp/out-forged" | grep -c '"event":"mode"')" = 1 ] || fail "the mode is not the first event"
for _ in $(seq 100); do cmp -s "$tmp/store/027701010000.bin" "$tmp/img.bin" && break; sleep 0.05; done
cmp -s "$tmp/store/027701010000.bin" "$tmp/img.bin" || fail "the image did not arrive intact"

upgrade disputed 10.77.1.13 027701030000
[ "$code" = 1 ] || fail "disagreeing replies: exit $code"
grep -q "disagree" "$tmp/err-disputed" || fail "disagreeing replies: $(cat "$tmp/err-disputed")"

upgrade nobody 10.77.1.19 027701090000
[ "$code" = 3 ] || fail "no module: exit $code"
grep -q "no module with MAC 02 77 01 09 00 00 answered" "$tmp/err-nobody" || fail "no module: $(cat "$tmp/err-nobody")"

upgrade onlyforged 10.77.1.99 027701050000
[ "$code" = 3 ] || fail "only a forged reply: exit $code"
grep -q "came from another address" "$tmp/err-onlyforged" || fail "only forged: $(cat "$tmp/err-onlyforged")"

for f in disputed nobody onlyforged; do
    ! grep -q '"event":"status"' "$tmp/out-$f" || fail "$f: the upgrade started"
done
INNER

"$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 5 --keep-dir "$tmp/lab" \
    --host-args 1 "--boot-loader store=$tmp/store" \
    --host-args 2 "--ip 10.77.1.11 --mac '02 77 01 01 00 00' --upgrade-flags 1,0 --boot-loader silent" \
    --host-args 4 "--mac '02 77 01 03 00 00' --upgrade-flags 1,0 --boot-loader silent" \
    --host-args 5 "--ip 10.77.1.99" -- \
    bash "$tmp/inner.sh" "$tmp" "$build/vyrctl" || { tail -n 5 "$tmp"/lab/host*.log >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }
grep -q "received 3000 bytes (deciphered)" "$tmp/lab/host1.log" || fail "host 1 did not decipher the image"
for i in 3 4 5; do
    ! grep -q woken "$tmp/lab/host$i.log" || fail "host $i was woken by a refused upgrade"
done
echo "upgrade mode: ok"
