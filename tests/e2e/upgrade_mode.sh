#!/usr/bin/env bash
# `vyrctl upgrade` without --plain/--cipher takes the form of the image (enciphered or plain) only
# from search replies sent from the address they carry, and sends nothing when it cannot know:
#   host 1 (flags 0: enciphered) while host 2 keeps sending replies for host 1's MAC that carry
#     host 1's address and a set flag from its own address (forged): ignored, the image goes
#     enciphered and arrives intact; the upgrade still does not count (exit 6): afterwards the
#     module's MAC answers from two addresses, so finding it again proves nothing;
#   hosts 3 and 4 answer for one MAC from their own addresses with flags that disagree: refused;
#   no module has the MAC: refused; only forged replies for the MAC: refused.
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
read -r -a hosts <<<"$NETLAB_HOST_PIDS"
upgrade() { # NAME IP MAC: runs vyrctl --json; sets code
    code=0
    "$vyrctl" upgrade --ip "$2" --mac "$3" "$tmp/img.bin" --json >"$tmp/out-$1" 2>"$tmp/err-$1" || code=$?
}
# forge IP_HEX MAC_HEX: host 2 sends a search reply (flag 17 set) carrying that IP and MAC to the
# PC's search port every 50 ms for 4 s, from its own address.
forge() {
    local reply="ff2401 0000 $1 $2 d207 0100" esc=""
    reply="${reply// /}$(printf '0%.0s' $(seq 34))"
    for ((i = 0; i < ${#reply}; i += 2)); do esc+="\\x${reply:i:2}"; done
    # dd writes the 36 bytes at once (printf alone would split them at a 0x0A byte).
    nsenter -t "${hosts[1]}" -n bash -c "for _ in \$(seq 80); do printf '$esc' | dd bs=36 iflag=fullblock status=none \
        >/dev/udp/10.77.1.1/1901 2>/dev/null; sleep 0.05; done" &
    forger=$!
}

forge 0a4d010b 027701010000
upgrade forged 10.77.1.11 027701010000
wait "$forger"
grep -q '"ignoredReplies":[1-9]' "$tmp/out-forged" || fail "no forged reply was heard: $(head -n1 "$tmp/out-forged")"
[ "$code" = 6 ] || fail "forged reply beside the module: exit $code: $(cat "$tmp/err-forged")"
# The addresses are named in the order they were first heard: the forger's and the module's replies race.
grep -Eq "the image went to 10.77.1.11, but afterwards 02 77 01 01 00 00 answered from (10.77.1.11 and 10.77.1.12|10.77.1.12 and 10.77.1.11)" \
    "$tmp/err-forged" || fail "forged reply beside the module: $(cat "$tmp/err-forged")"
grep -q '"event":"mode","formatVersion":1,"ignoredReplies":[0-9]*,"image":"enciphered","source":"upgrade flags of 10.77.1.11"' \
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

forge 0a4d0113 027701090000
upgrade onlyforged 10.77.1.19 027701090000
wait "$forger"
[ "$code" = 3 ] || fail "only a forged reply: exit $code"
grep -q "came from another address" "$tmp/err-onlyforged" || fail "only forged: $(cat "$tmp/err-onlyforged")"

for f in disputed nobody onlyforged; do
    ! grep -q '"event":"status"' "$tmp/out-$f" || fail "$f: the upgrade started"
done
INNER

"$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 4 --keep-dir "$tmp/lab" \
    --host-args 1 "--boot-loader store=$tmp/store" \
    --host-args 4 "--mac '02 77 01 03 00 00' --upgrade-flags 1,0 --boot-loader silent" -- \
    bash "$tmp/inner.sh" "$tmp" "$build/vyrctl" || { tail -n 5 "$tmp"/lab/host*.log >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }
grep -q "received 3000 bytes (deciphered)" "$tmp/lab/host1.log" || fail "host 1 did not decipher the image"
for i in 3 4; do
    ! grep -q woken "$tmp/lab/host$i.log" || fail "host $i was woken by a refused upgrade"
done
echo "upgrade mode: ok"
