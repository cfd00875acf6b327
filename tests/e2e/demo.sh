#!/usr/bin/env bash
# The demo as a newcomer runs it: tools/demo opens vyrconfig on the virtual LAN of three simulated
# modules; a script then searches, waits for all three in the device list, and closes. (The rows come
# in the order the replies arrive, so the script reads none: the module with firmware 2001 would
# answer a click with a message box.)
# Without a display the demo runs vyrconfig under xvfb-run.
set -euo pipefail
build=$(realpath "${1:?build folder}")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/script" <<'SCRIPT'
click btn_Search
wait-rows 3
close
SCRIPT
env -u DISPLAY -u WAYLAND_DISPLAY VYR_GUI_SCRIPT="$work/script" \
    "$root/tools/demo" --build-dir "$build" -- --config-dir "$work/config" >"$work/out" 2>&1 || {
    cat "$work/out"
    echo "demo: the scripted run failed" >&2
    exit 1
}
# The program wrote its settings on closing, in the folder given.
[ -s "$work/config/program.ini" ] || {
    cat "$work/out"
    echo "demo: vyrconfig did not close normally (no program.ini)" >&2
    exit 1
}
echo "demo: found the three simulated modules and closed"
