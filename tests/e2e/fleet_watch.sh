#!/usr/bin/env bash
# apply --watch on a commissioning bench: three modules out of the carton (all on 10.77.1.50) are
# plugged in one after another while the watch runs; each gets its row of the targets file as it
# appears, and the watch ends by itself once every row is done. Ctrl-C on a watch with a row whose
# module never comes: the module in work finishes, the report shows it and the row not done, exit 3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# Hosts 1-3: one module out of the carton each, MAC 02 77 01 0i 00 00. Only host 1's is plugged
# in at the start; the test starts the others.
source "$here/config_lib.bash"
in_lab "$@" -- --modules 3 \
    --sim-args "--factory --ip 10.77.1.50 --capture {tmp}/capture{host}.txt"
read -r -a hosts <<<"$NETLAB_HOST_PIDS"
read -r -a sims <<<"$NETLAB_SIM_PIDS"
started=()
watch_pid=""
trap 'for pid in $watch_pid "${started[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

# Modules 2 and 3 are not on the bench yet: their simulators stop (their lab hosts stay).
# True while the process runs (netlab reaps its simulators: until then they stay as zombies).
running() { [[ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" =~ ^[^Z]$ ]]; }
for i in 1 2; do
    kill "${sims[i]}"
    for _ in $(seq 100); do running "${sims[i]}" || break; sleep 0.05; done
done
# plug_in I: module I comes onto the LAN, out of the carton, answering from its own addresses.
plug_in() {
    local i=$1
    nsenter -t "${hosts[i - 1]}" -n -- setpriv --pdeathsig KILL "$build/vyrsim" --factory --ip 10.77.1.50 \
        --mac "02 77 01 0$i 00 00" --own-addresses </dev/null >"$lab_tmp/plugged$i.log" 2>&1 &
    started+=($!)
}

cat >"$lab_tmp/profile.ini" <<'INI'
[Port0]
BaudRate0=9600
INI
{
    echo "MAC,StaticIP,ModName"
    for i in 1 2 3; do printf '02:77:01:0%d:00:00,10.77.1.%d,Line-%d\n' "$i" $((100 + i)) "$i"; done
} >"$lab_tmp/bench.csv"

# The watch runs in the background; the test waits for its lines.
start_watch() { # CSV [more vyrctl options]
    local csv=$1
    shift
    # Started by a script, the watch would ignore SIGINT as a background job does; at a terminal it
    # gets the default action, which the test restores.
    env --default-signal=INT "${vyrctl[@]}" apply "$lab_tmp/profile.ini" --targets "$csv" --store --reset \
        --watch --yes "$@" >"$lab_tmp/watch.out" 2>"$lab_tmp/watch.err" &
    watch_pid=$!
}
wait_for_line() { # PATTERN WHAT: up to 30 s for a line of the watch's output; the test ends without it
    for _ in $(seq 300); do
        grep -Eq -- "$1" "$lab_tmp/watch.out" && return 0
        kill -0 "$watch_pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "$2: no line '$1' in:
$(cat "$lab_tmp/watch.out" "$lab_tmp/watch.err")"
    exit 1
}
wait_watch() { # waits for the watch (at most 30 s); its exit status in $status
    for _ in $(seq 300); do kill -0 "$watch_pid" 2>/dev/null || break; sleep 0.1; done
    status=0
    wait "$watch_pid" || status=$?
}

# Each module is commissioned as it appears, and only then: module 2 is plugged in after module 1's
# line, module 3 after module 2's.
start_watch "$lab_tmp/bench.csv"
wait_for_line "^watching for 3 modules" "watch start"
wait_for_line "^02 77 01 01 00 00 +10\.77\.1\.50 +-> 10\.77\.1\.101 +changed .*ModName: [^ ]+ -> Line-1$" \
    "module 1 applied"
wait_for_line "^2 still to come$" "two rows left"
plug_in 2
wait_for_line "^02 77 01 02 00 00 +10\.77\.1\.50 +-> 10\.77\.1\.102 +changed" "module 2 applied as it appeared"
plug_in 3
wait_watch
out="$(cat "$lab_tmp/watch.out")"
[ "$status" = 0 ] || fail "watch ended with $status: $out $(cat "$lab_tmp/watch.err")"
contains "$out" "^02 77 01 03 00 00 +10\.77\.1\.50 +-> 10\.77\.1\.103 +changed" "module 3 applied as it appeared"
contains "$out" "^3 modules: 3 changed$" "watch summary"
# One result line per module, in the order they were plugged in.
order="$(grep -oE '^02 77 01 0[1-3]' <<<"$out" | tr '\n' ' ')"
[ "$order" = "02 77 01 01 02 77 01 02 02 77 01 03 " ] || fail "modules applied in the order $order"
for i in 1 2 3; do
    expect_exit 0 "read module $i" -- "${vyrctl[@]}" read "10.77.1.$((100 + i))"
    contains "$out" "^ModName=Line-$i$" "module $i name"
    contains "$out" "^BaudRate0=9600$" "module $i baud rate"
done

# Ctrl-C: module 1 (found again, another baud rate) is applied, the row of 02 77 01 09 never appears.
printf '[Port0]\nBaudRate0=19200\n' >"$lab_tmp/profile.ini"
printf 'MAC,ModName\n02:77:01:01:00:00,Line-1\n02:77:01:09:00:00,Never\n' >"$lab_tmp/stop.csv"
start_watch "$lab_tmp/stop.csv"
wait_for_line "^02 77 01 01 00 00 +10\.77\.1\.101 +changed +BaudRate0: 9600 -> 19200$" "module 1 applied before the stop"
wait_for_line "^1 still to come$" "one row left"
kill -INT "$watch_pid"
wait_watch
out="$(cat "$lab_tmp/watch.out")"
[ "$status" = 3 ] || fail "stopped watch ended with $status, expected 3 (a row not done): $out"
contains "$out" "^02 77 01 09 00 00 +not done +\(it had not appeared when the watch was stopped\)$" "row not done"
contains "$out" "^2 modules: 1 changed, 1 not done$" "summary of the stopped watch"
contains "$(cat "$lab_tmp/watch.err")" "^vyrctl apply: stopped$" "stop reported"

# The same with --json: one document that says the watch was stopped.
start_watch "$lab_tmp/stop.csv" --json
# The watch's searches reach the simulator: it is listening, Ctrl-C handled.
searches=$(grep -c '^FF 01 01 02$' "$lab_tmp/capture1.txt" || true)
for _ in $(seq 100); do
    [ "$(grep -c '^FF 01 01 02$' "$lab_tmp/capture1.txt" || true)" -gt $((searches + 1)) ] && break
    sleep 0.1
done
kill -INT "$watch_pid"
wait_watch
out="$(cat "$lab_tmp/watch.out")"
[ "$status" = 3 ] || fail "stopped watch --json ended with $status: $out"
contains "$out" '"stopped": true' "document says stopped"
contains "$out" '"outcome": "not done"' "document has the row not done"
contains "$out" '"exitCode": 3' "document exit code"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "fleet watch: all checks passed"
