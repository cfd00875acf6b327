#!/usr/bin/env bash
# vyrctl set, store, reset, backup and restore against a simulated module; wrong credentials, bad
# values and a silent module; the set frames on the wire are checked in the simulator's capture and
# the module's settings in its state file.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# Host 1: a two-port module at 10.77.1.11, MAC 02 77 01 01 00 00; host 2 answers nothing.
source "$here/config_lib.bash"
in_lab "$@" -- --modules 2 \
    --host-args 1 "--capture {tmp}/capture1.txt --state-dir {tmp}/state" \
    --host-args 2 '--silent'
mac="02 77 01 01 00 00"
state="$lab_tmp/state/027701010000.ini"
frames() { config_frames "$lab_tmp/capture1.txt" "$mac"; }

expect_exit 0 "read before" -- "${vyrctl[@]}" read 027701010000
tail -n +2 <<<"$out" >"$lab_tmp/before.txt"
cp "$state" "$lab_tmp/state-before.ini"
frames_before="$(frames | wc -l)"

# Bad values: exit 2, the field named, nothing on the wire.
expect_exit 2 "bad address" -- "${vyrctl[@]}" set 027701010000 StaticIP=1..2 BaudRate0=9600
contains "$err" "StaticIP: '1\.\.2' is not an IPv4 address" "bad address message"
expect_exit 2 "baud rate port 0 lacks" -- "${vyrctl[@]}" set 027701010000 BaudRate0=460800 --store
contains "$err" "BaudRate0: '460800' is not offered for port 0" "bad baud rate message"
expect_exit 2 "port the module lacks" -- "${vyrctl[@]}" set 027701010000 WorkMode2=UDP --store
[ "$(grep -c "^FF .. 0[5-8] $mac " "$lab_tmp/capture1.txt")" -eq 0 ] || fail "a set frame went out for a bad value"

# Wrong credentials: exit 4, the module unchanged.
expect_exit 4 "wrong password" -- "${vyrctl[@]}" set 027701010000 StaticIP=10.77.1.60 --store --password wrong
contains "$err" 'refused the user name or password' "wrong password message"
lacks "$err$out" 'wrong' "password printed"
VYR_USER=nobody expect_exit 4 "wrong user from the environment" -- "${vyrctl[@]}" store 027701010000
cmp -s "$state" "$lab_tmp/state-before.ini" || fail "wrong credentials changed the module's state"

# A silent module: exit 3 after the time-out.
expect_exit 3 "silent module" -- "${vyrctl[@]}" read 027701020000
contains "$err" 'no module 02 77 01 02 00 00 answered the search within 1 s' "silent module message"

expect_exit 0 "backup" -- "${vyrctl[@]}" backup 027701010000 "$lab_tmp/backup.ini"
contains "$(cat "$lab_tmp/backup.ini")" '^StaticIP=10\.77\.1\.11$' "backup file"

# Set, store and reset: the new address takes effect and a read shows the new values.
frames_start="$(frames | wc -l)"
expect_exit 0 "set --store --reset" -- "${vyrctl[@]}" set 027701010000 StaticIP=10.77.1.50 BaudRate0=9600 \
    'WorkMode1=TCP Client' RemoteIP1=10.77.1.200 ModName=Pump-7 --store --reset
contains "$out" 'sent the base, port 0, port 1 settings' "set output"
sent="$(frames | tail -n +$((frames_start + 1)))"
commands="$(awk '{print $3 ":" NF}' <<<"$sent" | tr '\n' ' ')"
# After the reset the stored settings are read back at the new address (03) to verify every field.
[ "$commands" = "0A:22 05:89 06:85 07:85 04:22 02:22 03:22 " ] || fail "set frames (command:length): $commands"
# Base payload bytes 9..12 hold the address last octet first (10.77.1.50 = 32 01 4D 0A).
base_ip="$(grep "^FF 56 05 " <<<"$sent" | awk '{print $31, $32, $33, $34}')"
[ "$base_ip" = "32 01 4D 0A" ] || fail "address in the base block: $base_ip"
contains "$sent" "^FF 13 04 02 77 01 01 00 00 61 64 6D 69 6E 00 71 6F 76 65 78 00 CE$" "store frame"
contains "$sent" "^FF 13 02 02 77 01 01 00 00 61 64 6D 69 6E 00 71 6F 76 65 78 00 CC$" "reset frame"

expect_exit 0 "search after reset" -- "${vyrctl[@]}" search
contains "$out" '^10\.77\.1\.50 +02 77 01 01 00 00 2002 +Pump-7$' "new address and name in the search"
expect_exit 0 "read by the new address" -- "${vyrctl[@]}" read 10.77.1.50
contains "$out" '^StaticIP=10\.77\.1\.50$' "read: new address"
contains "$out" '^BaudRate0=9600$' "read: baud rate"
contains "$out" '^WorkMode1=TCP Client$' "read: work mode"
contains "$out" '^RemoteIP1=10\.77\.1\.200$' "read: remote address"

# Restore and store give back the settings of the backup, byte for byte in the module.
expect_exit 0 "restore --store" -- "${vyrctl[@]}" restore 027701010000 "$lab_tmp/backup.ini" --store
expect_exit 0 "read after restore" -- "${vyrctl[@]}" read 027701010000
tail -n +2 <<<"$out" >"$lab_tmp/after.txt"
diff -u "$lab_tmp/before.txt" "$lab_tmp/after.txt" >&2 || fail "settings after restore differ from the backup"
stored() { awk '/^\[Stored\]/ { s = 1; next } /^\[/ { s = 0 } s && /^Block=/' "$1"; }
[ -n "$(stored "$state")" ] || fail "no stored block in the state file"
[ "$(stored "$state")" = "$(stored "$lab_tmp/state-before.ini")" ] || fail "stored bytes after restore differ"

check_frames_well_formed "$lab_tmp/capture1.txt"
[ "$failures" -eq 0 ] || exit 1
echo "config_set_store_reset: ok"
