#!/usr/bin/env bash
# A 1 MiB image reaches a boot loader that loses 1% of the data blocks and 1% of its
# acknowledgements at random (a seeded choice): `vyrctl upgrade` resends what was lost, block by
# block, and the image arrives intact. With the budget of nine resends per upgrade that this
# exchange once had, about 40 losses made such an upgrade certain to fail.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/store"
head -c 1048576 /dev/urandom >"$tmp/img.bin" # 2049 blocks

cat >"$tmp/inner.sh" <<'INNER'
set -euo pipefail
tmp=$1 vyrctl=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
code=0
"$vyrctl" upgrade --ip 10.77.1.11 --mac 027701010000 "$tmp/img.bin" --cipher --json >"$tmp/json" 2>"$tmp/err" || code=$?
[ "$code" = 0 ] || fail "exit $code: $(cat "$tmp/err")"
for _ in $(seq 100); do
    [ ! -f "$tmp/store/027701010000.bin" ] || ! cmp -s "$tmp/store/027701010000.bin" "$tmp/img.bin" || break
    sleep 0.05
done
cmp -s "$tmp/store/027701010000.bin" "$tmp/img.bin" || fail "the image did not arrive intact"
sent=$(grep -o '"packetsSent":[0-9]*' "$tmp/json" | cut -d: -f2)
# Every loss costs one resend at least: about 41 expected (1% of 2049 blocks and of their acks).
[ "$sent" -ge $((2049 + 10)) ] || fail "$sent data packets for 2049 blocks: were any lost?"
echo "1 MiB at 1% loss: $sent data packets for 2049 blocks"
INNER

"$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 1 --keep-dir "$tmp/lab" \
    --sim-args "--boot-loader loss=1,seed=9,store=$tmp/store" -- \
    bash "$tmp/inner.sh" "$tmp" "$build/vyrctl" || { tail -n 5 "$tmp"/lab/host*.log >&2; exit 1; }
grep -q "received 1048576 bytes (deciphered)" "$tmp/lab/host1.log" || { echo "FAIL: no whole image" >&2; exit 1; }
echo "upgrade loss: ok"
