#!/usr/bin/env bash
# The desktop application against a simulated module in the lab: search, click the row (the
# settings are read), edit the base group and port 0, save both, store; the module's stored
# settings then hold the edits, and program.ini holds what the window showed at closing.
set -euo pipefail
build="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/state"

cat >"$tmp/script" <<'SCRIPT'
click btn_Search
wait-rows 1
row 0
wait-edit edt_ModName VYR-H1
set edt_ModName Edited-by-GUI
click btn_BaseSave
wait-message lang_Hint_ACK
set edt_LocalPort0 4001
select cbb_WorkMode0 1
click btn_SaveCOM0
wait-message lang_Hint_ACK
click btn_SaveConfig
wait-message lang_Hint_ACK
close
SCRIPT

fail() {
    echo "FAIL: $*" >&2
    cat "$tmp/out" >&2 || true
    cat "$tmp"/state/*.ini >&2 || true
    exit 1
}

"$root/tools/netlab" --vyrsim "$build/vyrsim" --modules 1 --sim-args "--state-dir $tmp/state" -- \
    env QT_QPA_PLATFORM=offscreen VYR_GUI_SCRIPT="$tmp/script" \
    timeout 60 "$build/vyrconfig" --config-dir "$tmp/config" >"$tmp/out" 2>&1 || fail "vyrconfig ended with $?"

state="$tmp/state/027701010000.ini"
[ -f "$state" ] || fail "the module wrote no state file"
stored="$(sed -n '/^\[Stored\]/,/^\[/p' "$state")"
grep -q "^ModName=Edited-by-GUI$" <<<"$stored" || fail "stored module name"
block="$(grep '^Block=' <<<"$stored" | cut -d= -f2)"
# Port 0's block starts at byte 67: local port at 12..13 (4001 = A1 0F), work mode at 51 (TCP Client).
port0="${block:134:126}"
[ "${port0:24:4}" = "A10F" ] || fail "stored local port of port 0: ${port0:24:4}"
[ "${port0:102:2}" = "01" ] || fail "stored work mode of port 0: ${port0:102:2}"
grep -q "^ModName=Edited-by-GUI" "$tmp/config/program.ini" || fail "program.ini lacks the edited name"
echo "gui configure: ok"
