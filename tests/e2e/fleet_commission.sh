#!/usr/bin/env bash
# Fleet work on a commissioning bench: 20 modules out of the carton, all on 192.168.0.7... here on
# 10.77.1.50, get their own addresses and names from a profile and a targets file; --check and a
# second apply change nothing on the wire (the simulator's capture); a module with other
# credentials is reported while the rest finish; backup --all and restore --from.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# Host 1: 20 modules sharing 10.77.1.50, MACs 02 00 00 00 00 01..14. Host 2: one module at
# 10.77.1.12 whose password is not the one the tool sends.
source "$here/config_lib.bash"
in_lab "$@" -- --modules 2 \
    --host-args 1 "--count 20 --factory --ip 10.77.1.50 --mac 02:00:00:00:00:01 --name VYR-SX1900-K --capture {tmp}/capture1.txt" \
    --host-args 2 '--password other'
capture="$lab_tmp/capture1.txt"
# Frames that change a module: reset 2, store 4, set 5-8 (the search frame is FF 01 01 02).
changing_frames() { grep -cE '^FF .. 0[245678] ' "$capture" || true; }

cat >"$lab_tmp/profile.ini" <<'INI'
[Base]
SubnetMask=255.255.255.0
GatewayIP=10.77.1.1
[Port0]
BaudRate0=9600
INI
{
    echo "MAC,StaticIP,ModName"
    for i in $(seq 20); do printf '02:00:00:00:00:%02X,10.77.1.%d,Line-%d\n' "$i" $((100 + i)) "$i"; done
} >"$lab_tmp/fleet.csv"
cp "$lab_tmp/fleet.csv" "$lab_tmp/fleet21.csv"
echo "02 77 01 02 00 00,10.77.1.150,Other" >>"$lab_tmp/fleet21.csv"

expect_exit 0 "search of the carton" -- "${vyrctl[@]}" search
contains "$out" "^20 modules share IP 10\.77\.1\.50|note: 20 modules share IP 10\.77\.1\.50" "shared IP flagged"

# Without a terminal, several modules need --yes; nothing is sent then.
expect_exit 2 "no --yes" -- "${vyrctl[@]}" apply "$lab_tmp/profile.ini" --targets "$lab_tmp/fleet.csv" --store
contains "$err" "give --yes" "--yes asked for"
[ "$(changing_frames)" -eq 0 ] || fail "a frame that changes a module went out without --yes"

# --check reads and reports, field by field, and sends nothing that changes a module.
expect_exit 0 "check" -- "${vyrctl[@]}" apply "$lab_tmp/profile.ini" --targets "$lab_tmp/fleet.csv" --check
contains "$out" "^02 00 00 00 00 07 +10\.77\.1\.50 +would change .*StaticIP: 10\.77\.1\.50 -> 10\.77\.1\.107" "check report"
contains "$out" "^20 modules: 20 would change$" "check summary"
[ "$(changing_frames)" -eq 0 ] || fail "--check sent a set, store or reset frame"

# Commissioning: every module changed, stored, reset, found again at its new address and verified;
# the module with other credentials is reported and the others finish. Exit code: the worst, 4.
expect_exit 4 "apply" -- "${vyrctl[@]}" apply "$lab_tmp/profile.ini" --targets "$lab_tmp/fleet21.csv" --store --reset --yes
contains "$out" "^02 00 00 00 00 14 +10\.77\.1\.50 +-> 10\.77\.1\.120 +changed" "module 20 at its new address"
contains "$out" "^02 77 01 02 00 00 .*failed.*refused the user name or password" "other credentials reported"
contains "$out" "^21 modules: .*20 changed" "summary"

expect_exit 0 "search after" -- "${vyrctl[@]}" search --csv
ips="$(tail -n +2 <<<"$out" | cut -d, -f1 | grep '^10\.77\.1\.1[0-2][0-9]$' | sort -u | wc -l)"
[ "$ips" -eq 20 ] || fail "search lists $ips unique new addresses, expected 20: $out"
lacks "$out" ",yes$" "no shared IP left"
contains "$out" "^10\.77\.1\.107,Line-7,02 00 00 00 00 07,2002,2,0,0,no$" "csv row with port count"
for i in $(seq 20); do
    expect_exit 0 "read module $i" -- "${vyrctl[@]}" read "10.77.1.$((100 + i))"
    contains "$out" "^ModName=Line-$i$" "module $i name"
    contains "$out" "^BaudRate0=9600$" "module $i baud rate"
done

# A second apply finds every module matching: no block, no store, no reset.
before="$(changing_frames)"
expect_exit 0 "second apply" -- "${vyrctl[@]}" apply "$lab_tmp/profile.ini" --targets "$lab_tmp/fleet.csv" --store --reset --yes --json
[ "$(changing_frames)" -eq "$before" ] || fail "the second apply sent a set, store or reset frame"
grep -q '"outcome": "changed"' <<<"$out" && fail "second apply reports a change"
contains "$out" '"exitCode": 0' "second apply document"

# Fleet backup and restore: one file per module, each module from its own file.
expect_exit 0 "backup --all" -- "${vyrctl[@]}" backup --match ip=10.77.1.96/27 "$lab_tmp/backups" --yes
[ "$(ls "$lab_tmp/backups" | wc -l)" -eq 20 ] || fail "backup --all wrote $(ls "$lab_tmp/backups" | wc -l) files"
grep -q '^ModName=Line-3$' "$lab_tmp/backups/020000000003.ini" || fail "backup of module 3 holds its name"
expect_exit 0 "set a name" -- "${vyrctl[@]}" set 020000000003 ModName=Changed --store
expect_exit 0 "restore --from" -- "${vyrctl[@]}" restore --from "$lab_tmp/backups" --store --yes
contains "$out" "^02 00 00 00 00 03 .* changed +ModName: Changed -> Line-3" "module 3 restored"
contains "$out" "^20 modules: 19 unchanged, 1 changed$" "restore summary"

# A trace shows every datagram both ways.
expect_exit 0 "trace" -- "${vyrctl[@]}" read 10.77.1.101 --trace
contains "$err" "> 255\.255\.255\.255:1901 read settings for 02 00 00 00 00 01: FF " "trace of the request"
contains "$err" "< 10\.77\.1\.101:1901 settings reply \(2 ports\)" "trace of the reply"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "fleet commissioning: all checks passed"
