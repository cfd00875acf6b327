#!/usr/bin/env bash
# vyrctl search, read and web against simulated modules on two segments, with duplicate replies,
# a two-port and a three-port module and one with firmware 2001; the frames on the wire are checked
# byte for byte in the simulators' captures.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# Host i sits on segment ((i-1) mod 2)+1 at 10.77.S.(10+i) with MAC 02 77 0S 0i 00 00.
source "$here/config_lib.bash"
in_lab "$@" -- --segments 2 --modules 4 \
    --sim-args "--capture {tmp}/capture{host}.txt" \
    --host-args 1 '--duplicate 2' \
    --host-args 2 '--ports 3 --duplicate 1' \
    --host-args 3 '--firmware-version 2001' \
    --host-args 4 '--count 3 --duplicate 2 --ip 10.77.2.40 --mac 02:77:02:40:00:00'

# Every module once, in spite of the duplicates; the old one listed with a note.
expect_exit 0 "search" -- "${vyrctl[@]}" search
contains "$out" '^10\.77\.1\.11 +02 77 01 01 00 00 2002 +VYR-H1$' "search, host 1"
contains "$out" '^10\.77\.2\.12 +02 77 02 02 00 00 2002 +VYR-H2$' "search, host 2"
contains "$out" '^10\.77\.1\.13 +02 77 01 03 00 00 2001 .*upgrade' "search, firmware 2001 listed"
contains "$out" '^6 modules found$' "search count"
rows="$(grep -E '^10\.77\.' <<<"$out" || true)"
[ "$(wc -l <<<"$rows")" -eq 6 ] || fail "search: 6 rows expected: $out"
[ "$(awk '{print $2 $3 $4 $5 $6 $7}' <<<"$rows" | sort -u | wc -l)" -eq 6 ] || fail "search: a MAC listed twice: $out"

expect_exit 0 "search --json" -- "${vyrctl[@]}" search --json
contains "$out" '"count": 6' "search --json count"

# A two-port module by MAC: ports 0 and 1 only. Its capture holds the search frames and exactly
# one read frame, byte for byte.
expect_exit 0 "read two-port module" -- "${vyrctl[@]}" read 02:77:01:01:00:00
contains "$out" '^; stored settings of 02 77 01 01 00 00 at 10\.77\.1\.11, firmware 2002, 2 serial ports$' "read header"
contains "$out" '^\[Port1\]$' "read two-port: Port1"
lacks "$out" '^\[Port2\]$' "read two-port: no Port2"
contains "$out" '^ModName=VYR-H1$' "read two-port: name"
contains "$out" '^password=\*+$' "read: password masked"
lacks "$out" 'qovex' "read: password"
[ "$(config_frames "$lab_tmp/capture1.txt" "02 77 01 01 00 00")" = "FF 13 03 02 77 01 01 00 00 61 64 6D 69 6E 00 71 6F 76 65 78 00 CD" ] ||
    fail "read frame on the wire: $(config_frames "$lab_tmp/capture1.txt" "02 77 01 01 00 00")"

# A three-port module by IP, on the other segment; the running settings with --temporary.
expect_exit 0 "read three-port module by IP" -- "${vyrctl[@]}" read 10.77.2.12
contains "$out" '^\[Port2\]$' "read three-port: Port2"
contains "$out" '^StaticIP=10\.77\.2\.12$' "read three-port: address"
contains "$out" '^LocalPort2=29$' "read three-port: port 2 defaults"
expect_exit 0 "read --temporary" -- "${vyrctl[@]}" read 027701010000 --temporary --json
contains "$out" '"source": "running"' "read --temporary"
[ "$(config_frames "$lab_tmp/capture1.txt" "02 77 01 01 00 00" | tail -n 1)" = "FF 13 0A 02 77 01 01 00 00 61 64 6D 69 6E 00 71 6F 76 65 78 00 D4" ] ||
    fail "read temporary frame on the wire: $(config_frames "$lab_tmp/capture1.txt" "02 77 01 01 00 00" | tail -n 1)"

expect_exit 0 "web" -- "${vyrctl[@]}" web 027701010000
[ "$out" = "http://10.77.1.11:80" ] || fail "web: $out"

# Firmware 2001: listed, but refused; nothing but search frames reach it.
expect_exit 5 "read of firmware 2001" -- "${vyrctl[@]}" read 027701030000
contains "$err" 'firmware 2001' "firmware 2001 message"
[ -z "$(config_frames "$lab_tmp/capture3.txt" "02 77 01 03 00 00")" ] || fail "a frame reached the 2001 module: $(config_frames "$lab_tmp/capture3.txt" "02 77 01 03 00 00")"
[ -s "$lab_tmp/capture3.txt" ] || fail "the 2001 module heard no search"

for i in 1 2 3 4; do check_frames_well_formed "$lab_tmp/capture$i.txt"; done

[ "$failures" -eq 0 ] || exit 1
echo "config_search_read: ok"
