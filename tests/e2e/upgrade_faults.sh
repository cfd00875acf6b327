#!/usr/bin/env bash
# The upgrade exchange against boot loaders that misbehave, through `vyrctl upgrade`:
#   lost data blocks and acknowledgements are resent and the image arrives intact;
#   a repeated read request starts the transfer over; a lost acknowledgement of the final block
#   leads to a resend of the final block;
#   no read request within 10 s, a read request from another address, and a block that is always
#   lost (nine resends of it in a row) end with time-out (exit 3);
#   bad input is refused (exit 2) before the module is woken.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/store"
head -c 10000 /dev/urandom >"$tmp/img.bin" # 20 blocks, the last of 272 bytes

cat >"$tmp/inner.sh" <<'INNER'
set -euo pipefail
tmp=$1 vyrctl=$2
read -r -a hosts <<<"$NETLAB_HOST_PIDS"
fail() { echo "FAIL: $*" >&2; exit 1; }
mac() { printf '027701%02X0000' "$1"; }
# upgrade HOST [args...]: runs vyrctl with --json against module host HOST; sets code.
upgrade() {
    local host=$1
    shift
    code=0
    "$vyrctl" upgrade --ip "10.77.1.$((10 + host))" --mac "$(mac "$host")" --json "$@" >"$tmp/out$host" \
        2>"$tmp/err$host" || code=$?
}
sent() { grep -o '"packetsSent":[0-9]*' "$tmp/out$1" | cut -d: -f2; }
intact() {
    for _ in $(seq 100); do
        [ ! -f "$tmp/store/$(mac "$1").bin" ] || ! cmp -s "$tmp/store/$(mac "$1").bin" "$tmp/img.bin" || return 0
        sleep 0.05
    done
    fail "host $1: the image did not arrive intact"
}

# 1: block 3 and the acknowledgement of block 5 are lost once; each costs one resend.
upgrade 1 "$tmp/img.bin" --cipher
[ "$code" = 0 ] || fail "host 1 exit $code: $(cat "$tmp/err1")"
intact 1
[ "$(sent 1)" = 22 ] || fail "host 1: $(sent 1) data packets for 20 blocks and two losses"

# 2: the boot loader asks for the file again after block 3: the transfer starts over.
upgrade 2 "$tmp/img.bin" --cipher
[ "$code" = 0 ] || fail "host 2 exit $code: $(cat "$tmp/err2")"
intact 2
[ "$(sent 2)" -gt 22 ] || fail "host 2: $(sent 2) data packets, expected a second start"

# 3: the acknowledgement of the final block is lost once: the final block goes again.
upgrade 3 "$tmp/img.bin" --cipher
[ "$code" = 0 ] || fail "host 3 exit $code: $(cat "$tmp/err3")"
intact 3
[ "$(sent 3)" = 21 ] || fail "host 3: $(sent 3) data packets"

# 4: BOOTP is answered, but no read request comes: time-out after 10 s.
upgrade 4 "$tmp/img.bin" --cipher
[ "$code" = 3 ] || fail "host 4 exit $code"
grep -q "Find Device" "$tmp/out4" || fail "host 4: BOOTP not answered"
grep -q "no read request" "$tmp/err4" || fail "host 4: $(cat "$tmp/err4")"

# 5: the read request comes from an address that is not the target's: ignored, time-out.
nsenter -t "${hosts[4]}" -n ip addr add 10.77.1.99/24 dev eth0
upgrade 5 "$tmp/img.bin" --cipher
[ "$code" = 3 ] || fail "host 5 exit $code"
[ "$(sent 5)" = 0 ] || fail "host 5: data went to a read request from another address"

# 6: block 2 is always lost: nine resends, then time-out.
upgrade 6 "$tmp/img.bin" --cipher
[ "$code" = 3 ] || fail "host 6 exit $code"
[ "$(sent 6)" = 11 ] || fail "host 6: $(sent 6) data packets, expected blocks 1 and 2 and nine resends"
grep -q "block 2 was sent 10 times" "$tmp/err6" || fail "host 6: $(cat "$tmp/err6")"

# Bad input never wakes a module.
woken_before=$(cat "$NETLAB_DIR"/host1.log | grep -c woken)
expect_refused() {
    local why=$1
    shift
    code=0
    "$vyrctl" upgrade "$@" >/dev/null 2>"$tmp/refused" || code=$?
    [ "$code" = 2 ] || fail "$why: exit $code"
    echo "$why: $(cat "$tmp/refused")"
}
expect_refused "missing file" --ip 10.77.1.11 --mac 027701010000 "$tmp/none.bin" --plain
expect_refused "folder as file" --ip 10.77.1.11 --mac 027701010000 "$tmp" --plain
expect_refused "no MAC" --ip 10.77.1.11 "$tmp/img.bin" --plain
# Hyphens, colons and spaces are MAC forms like every command takes; five pairs are none.
expect_refused "MAC of five pairs" --ip 10.77.1.11 --mac 02-77-01-01-00 "$tmp/img.bin" --plain
expect_refused "other segment" --ip 10.99.0.5 --mac 027701010000 "$tmp/img.bin" --plain
expect_refused "number above 255" --ip 10.77.1.267 --mac 027701010000 "$tmp/img.bin" --plain
expect_refused "both modes" --ip 10.77.1.11 --mac 027701010000 "$tmp/img.bin" --plain --cipher
sleep 0.5
[ "$(grep -c woken "$NETLAB_DIR"/host1.log)" = "$woken_before" ] || fail "bad input woke the module"
INNER

"$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 6 --keep-dir "$tmp/lab" \
    --host-args 1 "--boot-loader drop-block=3,drop-ack=5,delay=20,store=$tmp/store" \
    --host-args 2 "--boot-loader repeat-rrq=3,store=$tmp/store" \
    --host-args 3 "--boot-loader drop-ack=20,store=$tmp/store" \
    --host-args 4 '--boot-loader no-rrq' \
    --host-args 5 '--boot-loader rrq-from=10.77.1.99' \
    --host-args 6 '--boot-loader drop-block=2:always' -- \
    bash "$tmp/inner.sh" "$tmp" "$build/vyrctl" || { tail -n 5 "$tmp"/lab/host*.log >&2; exit 1; }
echo "upgrade faults: ok"
