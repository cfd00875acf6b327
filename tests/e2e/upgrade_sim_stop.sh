#!/usr/bin/env bash
# A lab that stops the simulator as soon as `vyrctl upgrade` reports success keeps the stored image:
# vyrsim ends on SIGTERM between two datagrams, and its boot loader acknowledges the final block only
# once the image is written. A 1 MiB image (2049 blocks, enciphered on the wire), SIGTERM sent the
# moment vyrctl exits: what the boot loader stored is the image, and the simulator says it stopped.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/store"
{ yes 'VYR-SX1900 firmware image' || true; } | head -c 1048576 >"$tmp/img.bin"

cat >"$tmp/inner.sh" <<'INNER'
set -euo pipefail
tmp=$1 vyrctl=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
"$vyrctl" upgrade --ip 10.77.1.11 --mac 027701010000 "$tmp/img.bin" --cipher >"$tmp/out" 2>&1 ||
    fail "upgrade: $(cat "$tmp/out")"
kill -TERM "$NETLAB_SIM_PIDS"
# Wait for the simulator to end (a zombie until netlab reaps it); bounded, never a timing check.
for _ in $(seq 200); do
    state="$(sed 's/.*) //' "/proc/$NETLAB_SIM_PIDS/stat" 2>/dev/null | cut -d' ' -f1 || true)"
    [ -n "$state" ] && [ "$state" != Z ] || break
    sleep 0.05
done
[ -f "$tmp/store/027701010000.bin" ] || fail "no image stored"
sha="$(sha256sum <"$tmp/store/027701010000.bin" | cut -d' ' -f1)"
[ "$sha" = cd2189283e3cdf1fa00925db5a88888aee7cfa17525bbecdf39071538fb8710f ] || fail "stored image sha256 $sha"
INNER

"$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 1 --keep-dir "$tmp/lab" \
    --sim-args "--boot-loader store=$tmp/store" -- \
    bash "$tmp/inner.sh" "$tmp" "$build/vyrctl" || { tail -n 5 "$tmp"/lab/host*.log >&2; exit 1; }
grep -qx "vyrsim: stopped by SIGTERM" "$tmp/lab/host1.log" ||
    { echo "FAIL: the simulator did not stop cleanly: $(tail -n 2 "$tmp/lab/host1.log")" >&2; exit 1; }
echo "upgrade, simulator stopped at once: ok"
