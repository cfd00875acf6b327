#!/usr/bin/env bash
# An impostor on the LAN: host 3 answers the search for module X's MAC (02 77 01 01 00 00) from its
# own address, and answers every frame for that MAC, as any PC on the LAN can (hostile_host
# impostor). One MAC answering from two addresses is a conflict: X gets no command, no wake-up and no
# image; the impostor is handed nothing; the other module (Y) is done and verified; the report names
# both addresses and the exit code is 6. Then, with the impostor gone, modules that restart slowly
# after an upgrade (vyrsim --reboot-ms) are waited for and counted only with their new version.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# Host 1: X at 10.77.1.11; host 2: Y at 10.77.1.12 (both with boot loaders, silent 3 s after a
# restart); host 3: the impostor's host at 10.77.1.13, its simulator silent and off the search port.
source "$here/config_lib.bash"
in_lab "$@" -- --modules 3 --sim-args '--reboot-ms 3000' \
    --host-args 1 "--capture {tmp}/capture1.txt --boot-loader store={tmp}/store" \
    --host-args 2 "--boot-loader store={tmp}/store" \
    --host-args 3 '--silent --port 1999'
mkdir -p "$lab_tmp/store"
impostor_host="${NETLAB_HOST_PIDS##* }"
impostor_pid=
start_impostor() {
    nsenter -t "$impostor_host" -n -- "$build/hostile_host" impostor --mac 027701010000 --ip 10.77.1.13 \
        --seconds 120 >"$lab_tmp/impostor.log" &
    impostor_pid=$!
    sleep 0.3 # its sockets are bound before the first search
}
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
# Frames for X that change a module: reset 2, store 4, set 5-8 (the search frame is FF 01 01 02). X's
# simulator hears every broadcast frame, Y's too: only those with X's MAC count.
changing_frames() { grep -cE '^FF .. 0[245678] 02 77 01 01 00 00 ' "$lab_tmp/capture1.txt" 2>/dev/null || true; }
both='answered from 10\.77\.1\.1[13] and 10\.77\.1\.1[13]'

start_impostor

# 1. apply with a targets file, store and reset.
cat >"$lab_tmp/profile.ini" <<'INI'
[Base]
GatewayIP=10.77.1.1
INI
printf 'MAC,StaticIP,ModName\n02:77:01:01:00:00,10.77.1.51,X-new\n02:77:01:02:00:00,10.77.1.52,Y-new\n' \
    >"$lab_tmp/fleet.csv"
expect_exit 6 "apply beside an impostor" -- \
    "${vyrctl[@]}" apply "$lab_tmp/profile.ini" --targets "$lab_tmp/fleet.csv" --store --reset --yes
contains "$out" "^02 77 01 01 00 00 .* failed .*$both: another host answers for this MAC" "X is a conflict"
contains "$out" '^02 77 01 02 00 00  10\.77\.1\.12 +-> 10\.77\.1\.52  changed' "Y is changed"
contains "$out" '^2 modules: ' "summary"
[ "$(changing_frames)" -eq 0 ] || fail "a frame that changes X reached it"
lacks "$(cat "$lab_tmp/impostor.log")" '^frame' "the impostor was handed a frame"
expect_exit 0 "Y read back" -- "${vyrctl[@]}" read 027701020000
contains "$out" '^StaticIP=10\.77\.1\.52$' "Y's stored address"
contains "$out" '^ModName=Y-new$' "Y's stored name"

# 2. One module named: the same conflict, exit 6, nothing sent.
expect_exit 6 "set beside an impostor" -- "${vyrctl[@]}" set 027701010000 ModName=Z --store
contains "$err" "$both" "set: both addresses named"
[ "$(changing_frames)" -eq 0 ] || fail "set: a frame that changes X reached it"

# 3. upgrade --all: X gets no wake-up and no image, the impostor no data; Y is upgraded and verified.
head -c 204800 /dev/urandom >"$lab_tmp/image.bin"
expect_exit 6 "upgrade beside an impostor" -- \
    "${vyrctl[@]}" upgrade "$lab_tmp/image.bin" --all --jobs 3 --yes
contains "$out" "^02 77 01 01 00 00 .* failed .*$both" "upgrade: X is a conflict"
contains "$out" '^02 77 01 02 00 00  10\.77\.1\.52 +upgraded  version 2002 -> 2003' "upgrade: Y upgraded"
lacks "$out" '^02 77 01 01 00 00 .* upgraded' "upgrade: X reported upgraded"
[ ! -f "$lab_tmp/store/027701010000.bin" ] || fail "X stored an image"
lacks "$(cat "$lab_tmp/impostor.log")" '^(wake|data|frame)' "the impostor was handed a wake-up, data or a frame"
lacks "$(cat "$NETLAB_DIR/host1.log")" 'woken' "X's boot loader was woken"
kill "$impostor_pid" 2>/dev/null || true
wait "$impostor_pid" 2>/dev/null || true
echo "impostor saw: $(sort "$lab_tmp/impostor.log" | uniq -c | tr '\n' ' ')"

# 4. No impostor: X and Y restart for 3 s after storing the image; each is found again with its new
# version (X 2002 -> 2003, Y 2003 -> 2004), never counted from an answer with the old one.
expect_exit 0 "upgrade with slow restarts" -- "${vyrctl[@]}" upgrade "$lab_tmp/image.bin" --all --jobs 3 --yes
contains "$out" '^02 77 01 01 00 00  10\.77\.1\.11 +upgraded  version 2002 -> 2003' "slow restart: X"
contains "$out" '^02 77 01 02 00 00  10\.77\.1\.52 +upgraded  version 2003 -> 2004' "slow restart: Y"
contains "$out" '^2 modules: 2 upgraded$' "slow restart: summary"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "impostor LAN: all checks passed"
