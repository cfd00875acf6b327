#!/usr/bin/env bash
# "Apply to selected" of the desktop application in the lab: 10 simulated modules (one vyrsim, each
# at its own address) are searched, all selected, and get a profile and a targets file through the
# window, stored and reset; each is then found at its new address and its stored settings (read back
# with vyrctl) hold the profile's and its own row's values. Then "Back up selected" writes one file
# per module.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" != "--in-lab" ]; then
    build="$(realpath "$1")"
    lab_tmp="$(mktemp -d)"
    trap 'rm -rf "$lab_tmp"' EXIT
    # Host 1: 10 modules at 10.77.1.11.. (own addresses), MACs 02 00 00 00 01 01..0A.
    "$here/../../tools/netlab" --vyrsim "$build/vyrsim" --modules 1 \
        --host-args 1 "--count 10 --ip 10.77.1.11 --mac 02:00:00:00:01:01 --name Bench" \
        -- bash "$0" --in-lab "$build" "$lab_tmp"
    exit $?
fi

build="$2"
lab_tmp="$3"
source "$here/config_lib.bash"
vyrctl=("$build/vyrctl" --timeout 1 --config-dir "$lab_tmp/ctl")
mkdir -p "$lab_tmp/config" "$lab_tmp/ctl"

cat >"$lab_tmp/profile.ini" <<'INI'
[Base]
SubnetMask=255.255.255.0
[Port0]
BaudRate0=9600
[Port1]
WorkMode1=1
INI
{
    echo "MAC,StaticIP,ModName"
    for i in $(seq 10); do printf '02:00:00:00:01:%02X,10.77.1.%d,Line-%d\n' "$i" $((100 + i)) "$i"; done
} >"$lab_tmp/fleet.csv"

cat >"$lab_tmp/script" <<SCRIPT
click btn_Search
wait-rows 10
select-all
menu mniApplySelected
window Tfrm_Apply
check rb_Profile 1
set edt_Profile $lab_tmp/profile.ini
set edt_Targets $lab_tmp/fleet.csv
check chk_Store 1
check chk_Reset 1
click btn_Apply
wait-text lbl_Status  Finished: 10 done, 0 no change, 0 failed, 0 skipped, 0 cancelled Addresses changed: search again to list them.
grab $lab_tmp/apply.png
# The modules run at their new addresses now: a new search lists them there.
window Tfrm_Main
click btn_Search
wait-rows 10
select-all
menu mniBackupSelected
window Tfrm_Backup
set edt_Folder $lab_tmp/backups
click btn_Backup
wait-text lbl_Status  Finished: 10 done, 0 no change, 0 failed, 0 skipped, 0 cancelled
window Tfrm_Main
close
SCRIPT

out="$(env QT_QPA_PLATFORM=offscreen VYR_GUI_SCRIPT="$lab_tmp/script" \
    timeout 120 "$build/vyrconfig" --config-dir "$lab_tmp/config" 2>&1)" || fail "vyrconfig ended with $?: $out"
contains "$out" "^question: Change the settings of 10 modules\? yes$" "the window asked before changing"

# Each module runs at its new address and its stored settings hold the profile and its row.
for i in $(seq 10); do
    mac="$(printf '0200000001%02X' "$i")"
    expect_exit 0 "read module $i" -- "${vyrctl[@]}" read "$mac"
    contains "$out" "^StaticIP=10\.77\.1\.$((100 + i))$" "module $i address"
    contains "$out" "^ModName=Line-$i$" "module $i name"
    contains "$out" "^SubnetMask=255\.255\.255\.0$" "module $i mask"
    contains "$out" "^BaudRate0=9600$" "module $i baud rate"
    contains "$out" "^WorkMode1=TCP Client$" "module $i work mode of port 1"
    [ -f "$lab_tmp/backups/$mac.ini" ] || fail "no backup file of module $i"
    grep -q "^ModName=Line-$i$" "$lab_tmp/backups/$mac.ini" || fail "backup of module $i lacks its name"
done
expect_exit 0 "search after" -- "${vyrctl[@]}" search --csv
ips="$(tail -n +2 <<<"$out" | cut -d, -f1 | grep -c '^10\.77\.1\.1[01][0-9]$' || true)"
[ "$ips" -eq 10 ] || fail "search lists $ips new addresses, expected 10: $out"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "gui fleet apply: ok"
