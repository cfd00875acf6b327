#!/usr/bin/env bash
# The Wireshark dissector (wireshark/vyr.lua) in tshark:
#  - frames written byte by byte from the protocol's worked examples (examples.txt, wake_up.txt, made
#    into captures with text2pcap) and the lab captures of captures/ (vyrctl against vyrsim) decode to
#    the literal field values below;
#  - the preference's search port, the password preference, TFTP on the upgrade's data ports;
#  - truncated frames show as malformed; the fuzz corpora's datagrams and randomly damaged captures
#    decode without a Lua error.
# Exits 77 (skipped) only when tshark, text2pcap, editcap or mergecap is missing or tshark lacks Lua.
# Usage: dissector.sh [PLUGIN]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
plugin=$(realpath "${1:-$src/wireshark/vyr.lua}")
captures=$here/captures
for tool in tshark text2pcap editcap mergecap; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (tools/deps installs it)"; exit 77; }
done
tshark -v 2>/dev/null | grep -qE "with Lua|Lua [0-9]" || { echo "SKIP: this tshark has no Lua"; exit 77; }

# An installed copy (the package's) would be loaded besides the plugin under test, which Wireshark
# refuses: hide it behind an empty folder in a mount namespace of our own.
global_plugins=$(tshark -G folders 2>/dev/null | sed -n 's/^Global Lua Plugins:\s*//p')
if [ -e "$global_plugins/vyr.lua" ]; then
    if [ -n "${VYR_HIDDEN_PLUGINS:-}" ]; then
        echo "FAIL: $global_plugins/vyr.lua is still seen"
        exit 1
    fi
    if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
        echo "SKIP: $global_plugins/vyr.lua is installed and cannot be hidden without root"
        exit 77
    fi
    echo "note: hiding the installed $global_plugins/vyr.lua"
    exec env VYR_HIDDEN_PLUGINS=1 unshare -m bash -c 'mount -t tmpfs none "$0" && exec bash "$@"' \
        "$global_plugins" "$0" "$plugin"
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A configuration folder of our own: no personal preference or plugin of the user's changes the outcome.
export HOME=$tmp/home WIRESHARK_CONFIG_DIR=$tmp/config
mkdir -p "$HOME" "$WIRESHARK_CONFIG_DIR"
# tshark with the plugin; "Running as root" and similar notes on standard error are kept apart.
ts() { tshark -X "lua_script:$plugin" "$@" 2>>"$tmp/stderr"; }

step() { echo; echo "== $*"; }
# text2pcap, quiet unless it fails.
t2p() { text2pcap -q "$@" >"$tmp/text2pcap.log" 2>&1 || { cat "$tmp/text2pcap.log"; return 1; }; }

# Captures by name: a file and tshark options.
declare -A capture_file capture_opts
capture() { capture_file[$1]=$2; capture_opts[$1]=${3:-}; }

# Each check: capture name, frame number, field, expected value (several occurrences joined by ",").
checks=()
expect() {
    local name=$1 frame=$2
    shift 2
    for pair in "$@"; do
        checks+=("$name"$'\t'"$frame"$'\t'"${pair%%=*}"$'\t'"${pair#*=}")
    done
}

# Runs tshark once per capture with every field its checks name, then compares, printing tshark's value
# beside the expected one.
run_checks() {
    local name
    for name in $(printf '%s\n' "${checks[@]}" | cut -f1 | awk '!seen[$0]++'); do
        local file=${capture_file[$name]} fields=() args=() check
        mapfile -t fields < <(printf '%s\n' "${checks[@]}" | awk -F'\t' -v n="$name" '$1 == n && !seen[$3]++ { print $3 }')
        for field in "${fields[@]}"; do args+=(-e "$field"); done
        # shellcheck disable=SC2086 # the options are words
        ts -r "$file" ${capture_opts[$name]} -T fields -E separator=/t -E occurrence=a -E aggregator=, \
            -e frame.number "${args[@]}" >"$tmp/table" || fail "tshark could not decode $name ($file)"
        step "$name: $(basename "$file") ${capture_opts[$name]}"
        for check in "${checks[@]}"; do
            IFS=$'\t' read -r n frame field want <<<"$check"
            [ "$n" = "$name" ] || continue
            local column=0 i
            for i in "${!fields[@]}"; do [ "${fields[$i]}" = "$field" ] && column=$((i + 2)); done
            local got
            got=$(awk -F'\t' -v f="$frame" -v c="$column" '$1 == f { print $c }' "$tmp/table")
            if [ "$got" = "$want" ]; then
                printf 'ok    #%-3s %-22s %-30s expected %s\n' "$frame" "$field" "${got:-(none)}" "${want:-(none)}"
            else
                fail "$name #$frame $field: tshark shows '${got:-(none)}', expected '${want:-(none)}'"
            fi
        done
    done
}

# ---------------------------------------------------------------------------------------------------
# The worked examples: literal bytes, literal expectations.
t2p -u 1901,1901 "$here/examples.txt" "$tmp/examples.pcap" || fail "text2pcap examples.txt"
t2p -u 2000,2000 "$here/examples.txt" "$tmp/examples-2000.pcap" || fail "text2pcap examples.txt, port 2000"
t2p -u 9,9 "$here/wake_up.txt" "$tmp/wake_up.pcap" || fail "text2pcap wake_up.txt"
capture examples "$tmp/examples.pcap"
capture examples-shown "$tmp/examples.pcap" "-o vyr.show_passwords:TRUE"
capture port-2000 "$tmp/examples-2000.pcap" "-o vyr.search_port:2000"
capture port-2000-unset "$tmp/examples-2000.pcap"
capture wake-up "$tmp/wake_up.pcap"

expect examples 1 vyr.message=1 vyr.cmd=1 vyr.checksum=0x02
# FF 13 03 00 11 22 33 44 55, twelve 00, checksum 15.
expect examples 2 vyr.message=2 vyr.length=19 vyr.cmd=3 vyr.mac=00:11:22:33:44:55 vyr.UserName= vyr.Password= \
    vyr.checksum=0x15 vyr.checksum.status=1 vyr.checksum.bad= vyr.malformed=
expect examples 3 vyr.cmd=3 vyr.checksum=0x16 vyr.checksum.status=0 vyr.checksum.bad=1 _ws.expert.message="Bad checksum 0x16, should be 0x15"
expect examples 4 vyr.cmd=3 vyr.checksum= vyr.malformed=1 _ws.expert.message="21 bytes, the length byte asks for 22"
expect examples 5 vyr.cmd=4 vyr.mac=0a:0b:0c:0d:0e:0f vyr.UserName=abc vyr.Password=****** vyr.checksum.status=1
expect examples-shown 5 vyr.UserName=abc vyr.Password=abcdef
expect examples 6 vyr.message=4 vyr.status=0x4b vyr.status.letter=K vyr.status.error=
expect examples 7 vyr.status=0x41 vyr.status.letter=A vyr.status.error=1 _ws.expert.message="not a status letter"
expect examples 8 vyr.status=0x50 vyr.status.letter=P vyr.status.error=1 _ws.expert.message="User name or password wrong"
expect examples 9 vyr.message=5 vyr.check_error=0x0a
expect examples 10 vyr.message=3 vyr.ip=192.168.0.7 vyr.mac=00:1a:2b:3c:4d:5e vyr.version=2002 vyr.upgrade_flag1=0x00 \
    vyr.upgrade_flag2=0x00 vyr.plain_image=0 vyr.name=VYR-SX1900-K
expect examples 11 vyr.ip=10.0.0.9 vyr.version=2001 vyr.upgrade_flag1=0x01 vyr.plain_image=1 vyr.name=
expect examples 12 vyr.message=3 vyr.mac=0a:0b:0c:0d:0e:0f vyr.malformed=1 _ws.expert.message="35 bytes, a search reply has 36"
expect examples 13 vyr.length=86 vyr.cmd=5 vyr.checksum.status=1 vyr.AddrType=1 vyr.LocationURLPort=6432 \
    vyr.HTTPServerPort=80 vyr.StaticIP=192.168.0.7 vyr.GatewayIP=192.168.0.1 vyr.SubnetMask=255.255.255.0 \
    vyr.ModName=VYR-SX1900-K vyr.username=admin vyr.password=****** vyr.Id=1 vyr.IdType=3 vyr.UserMAC=ff:ff:ff:ff:ff:ff
expect examples-shown 13 vyr.Password=qovex vyr.password=qovex
expect examples 14 vyr.length=82 vyr.cmd=8 vyr.checksum.status=1 vyr.BaudRate2=9600 vyr.D2=7 vyr.P2=3 vyr.S2=2 \
    vyr.FlowControl2=3 vyr.LocalPort2=26 vyr.RemotePort2=26 vyr.RemoteIP2=10.0.0.9 vyr.ModbusTCP2=1 vyr.RFC22172=0 \
    vyr.WorkMode2=1 vyr.UARTLength2=1023 vyr.UARTTime2=255 vyr.TCPSvrCount=2 vyr.TCPStyle=2 vyr.BaudRate0=
expect examples 15 vyr.message=6 vyr.ports=2 vyr.StaticIP=192.168.0.7 vyr.BaudRate0=115200 vyr.BaudRate1=9600 \
    vyr.BaudRate2= vyr.WorkMode0=3 vyr.TCPSvrCount=1,2 vyr.TCPStyle=1,2 vyr.ModbusTCP1=1 vyr.RemoteIP0=192.168.0.1
expect examples 16 vyr.ports=3 vyr.ModName=ABCDEFGHIJKLMNOP vyr.BaudRate2=460800 vyr.FlowControl2=5 vyr.LocalPort2=4001 \
    vyr.RemotePort2=502 vyr.RemoteIP2=ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 vyr.RFC22172=1 vyr.WorkMode2=6 vyr.TCPStyle=1,2,3
expect examples 17 vyr.message=0 vyr.unknown=1 _ws.expert.message="3 bytes: no frame or reply of the protocol has this length and these first bytes"
# Device names in the modules' code page (GBK): short, filling the field, with bytes after the 0.
expect examples 18 vyr.name=模块1 _ws.col.Info='Search reply: 0A 0B 0C 0D 0E 0F at 10.0.0.9, "模块1", version 2002'
expect examples 19 vyr.name=串口服务器模块一
expect examples 20 vyr.name=AB
# The preference's port; without it port 2000 is not ours.
expect port-2000 2 vyr.cmd=3 vyr.mac=00:11:22:33:44:55
expect port-2000-unset 2 vyr.cmd= udp.dstport=2000
expect wake-up 1 vyr.message=7 vyr.mac=00:11:22:33:44:55 vyr.wake.mac_copy=00:11:22:33:44:55,00:11:22:33:44:55,00:11:22:33:44:55 \
    vyr.wake.mac_differs=
expect wake-up 2 vyr.mac=00:11:22:33:44:55 vyr.wake.mac_differs=1 _ws.expert.message="This copy differs from the MAC at offset 6"
expect wake-up 3 vyr.message= frame.protocols=eth:ethertype:ip:udp:wol

# ---------------------------------------------------------------------------------------------------
# The lab captures (tcpdump on the PC host while vyrctl worked; make_captures.sh).
capture config-2port "$captures/config-2port.pcap"
capture config-3port "$captures/config-3port.pcap"
capture upgrade "$captures/upgrade.pcap"
editcap -r "$captures/upgrade.pcap" "$tmp/upgrade-no-rrq.pcap" 7-12 || fail "editcap upgrade.pcap"
capture upgrade-no-rrq "$tmp/upgrade-no-rrq.pcap"

module_mac=02:77:01:01:00:00
expect config-2port 1 vyr.message=1 vyr.cmd=1
expect config-2port 2 vyr.message=3 vyr.ip=10.77.1.11 vyr.mac=$module_mac vyr.version=2002 vyr.name=VYR-H1 vyr.plain_image=0
expect config-2port 5 vyr.cmd=3 vyr.mac=$module_mac vyr.UserName=admin vyr.Password=****** vyr.checksum=0xcd \
    vyr.checksum.status=1
expect config-2port 6 vyr.message=6 vyr.ports=2 vyr.AddrType=1 vyr.LocationURLPort=6432 vyr.HTTPServerPort=80 \
    vyr.StaticIP=10.77.1.11 vyr.GatewayIP=10.77.1.1 vyr.SubnetMask=255.255.255.0 vyr.ModName=VYR-H1 \
    vyr.username=admin vyr.password=****** vyr.Id=1 vyr.IdType=0 vyr.UserMAC=ff:ff:ff:ff:ff:ff \
    vyr.BaudRate0=115200 vyr.D0=8 vyr.P0=1 vyr.S0=1 vyr.FlowControl0=1 vyr.LocalPort0=23 vyr.RemotePort0=23 \
    vyr.RemoteIP0=192.168.0.1 vyr.WorkMode0=3 vyr.ModbusTCP0=0 vyr.RFC22170=0 vyr.UARTTime0=10 vyr.UARTLength0=200 \
    vyr.LocalPort1=26 vyr.RemotePort1=26 vyr.TCPSvrCount=1,1 vyr.TCPStyle=1,1
expect config-2port 9 vyr.cmd=10
expect config-2port 11 vyr.cmd=5 vyr.ModName=Line-3 vyr.StaticIP=10.77.1.11 vyr.checksum.status=1
expect config-2port 12 vyr.message=4 vyr.status.letter=K vyr.cmd=5
expect config-2port 13 vyr.cmd=6 vyr.BaudRate0=9600 vyr.P0=3 vyr.checksum.status=1
expect config-2port 15 vyr.cmd=7 vyr.TCPSvrCount=2 vyr.TCPStyle=2 vyr.checksum.status=1
expect config-2port 19 vyr.cmd=4
expect config-2port 20 vyr.status.letter=K vyr.cmd=4
expect config-2port 23 vyr.cmd=2
expect config-2port 26 vyr.name=Line-3
expect config-2port 27 vyr.cmd=11
expect config-2port 28 vyr.ports=2 vyr.ModName=VYR-H1 vyr.BaudRate0=115200
expect config-2port 31 vyr.cmd=3 vyr.checksum.status=1
expect config-2port 32 vyr.status.letter=P
expect config-3port 2 vyr.name=Gate-3P vyr.ip=10.77.1.11
expect config-3port 6 vyr.ports=3 vyr.ModName=Gate-3P vyr.BaudRate2=115200 vyr.LocalPort2=29 vyr.WorkMode2=3
expect config-3port 11 vyr.cmd=8 vyr.BaudRate2=460800 vyr.WorkMode2=1 vyr.RemoteIP2=10.77.1.1 vyr.RemotePort2=4001
expect config-3port 12 vyr.status.letter=K vyr.cmd=8
expect upgrade 3 vyr.message=7 vyr.mac=$module_mac udp.dstport=9
expect upgrade 4 dhcp.type=1 dhcp.hw.mac_addr=$module_mac
expect upgrade 5 dhcp.type=2 dhcp.ip.your=10.77.1.11 dhcp.ip.server=10.77.1.1 dhcp.file=firmware.bin
expect upgrade 6 tftp.opcode=1 tftp.source_file=firmware.bin
expect upgrade 7 tftp.opcode=3 tftp.block=1 udp.srcport=40300 udp.dstport=13633
expect upgrade 11 tftp.opcode=3 tftp.block=3
expect upgrade 12 tftp.opcode=4 tftp.block=3
# Without the read request Wireshark's TFTP has no conversation: only the registered ports make it TFTP.
expect upgrade-no-rrq 1 tftp.opcode=3 tftp.block=1 frame.protocols=eth:ethertype:ip:udp:tftp:data
expect upgrade-no-rrq 2 tftp.opcode=4 tftp.block=1

run_checks

step "tshark's view of each capture"
for file in "$tmp/examples.pcap" "$tmp/wake_up.pcap" "$captures"/*.pcap; do
    echo "-- $(basename "$file")"
    ts -r "$file"
done

# ---------------------------------------------------------------------------------------------------
# Robustness: no Lua error, malformed where the frame is cut.
step "truncated frames"
# Every proper prefix of every example: from a frame that begins with FF (a command frame or a reply
# of the FF family) each prefix must show as malformed; the others may be any datagram.
awk '/^#/ || NF == 0 { next }
     $1 ~ /^0+$/ && bytes != "" { print bytes; bytes = "" }
     { for (i = 2; i <= NF; i++) bytes = bytes " " $i }
     END { if (bytes != "") print bytes }' "$here/examples.txt" >"$tmp/example-bytes"
[ "$(wc -l <"$tmp/example-bytes")" -eq "$(ts -r "$tmp/examples.pcap" -T fields -e frame.number | wc -l)" ] ||
    fail "examples.txt read as $(wc -l <"$tmp/example-bytes") frames, text2pcap made another number"
: >"$tmp/cut-ff.txt"
: >"$tmp/cut-other.txt"
while read -r -a bytes; do
    out=$tmp/cut-other.txt
    [ "${bytes[0]}" = ff ] && out=$tmp/cut-ff.txt
    for ((n = 1; n < ${#bytes[@]}; n++)); do
        # text2pcap reads at most 16 bytes a line, each line after its offset.
        for ((i = 0; i < n; i += 16)); do
            count=$((n - i < 16 ? n - i : 16))
            printf '%04x %s\n' "$i" "${bytes[*]:i:count}"
        done >>"$out"
    done
done <"$tmp/example-bytes"
t2p -u 1901,1901 "$tmp/cut-ff.txt" "$tmp/cut-ff.pcap" || fail "text2pcap of the cut frames"
t2p -u 1901,1901 "$tmp/cut-other.txt" "$tmp/cut-other.pcap" || fail "text2pcap of the cut frames"
cut_ff=$(ts -r "$tmp/cut-ff.pcap" -T fields -e frame.number | wc -l)
not_malformed=$(ts -r "$tmp/cut-ff.pcap" -Y '!vyr.malformed' -T fields -e frame.number -e udp.length | tr '\n' ' ')
[ "$cut_ff" -gt 100 ] || fail "only $cut_ff cut frames"
[ -z "$not_malformed" ] && echo "ok    all $cut_ff cut FF frames show as malformed" ||
    fail "cut frames not shown as malformed (frame, UDP length): $not_malformed"
echo "example: $(ts -r "$tmp/cut-ff.pcap" -Y 'frame.number == 30' -V | grep -m1 'Expert Info')"

step "fuzz corpora and damaged captures"
corpus=$src/tests/fuzz/corpus
to_pcap() { # PORT FILE...: one datagram per (non-empty) file
    local port=$1 file
    shift
    for file in "$@"; do [ -s "$file" ] && od -Ax -tx1 -v "$file"; done >"$tmp/corpus.txt"
    t2p -u "$port,$port" "$tmp/corpus.txt" "$tmp/corpus-$port.pcap"
}
to_pcap 1901 "$corpus"/reply/* "$corpus"/settings_reply/* "$corpus"/upgrade_wire/* || fail "text2pcap of the corpora"
to_pcap 9 "$corpus"/upgrade_wire/* "$corpus"/reply/* || fail "text2pcap of the corpora"
robust=("$tmp/corpus-1901.pcap" "$tmp/corpus-9.pcap" "$tmp/cut-ff.pcap" "$tmp/cut-other.pcap")
# Random byte errors in every capture, with fixed seeds so that a failure can be repeated.
for seed in $(seq 1 12); do
    for file in "$tmp/examples.pcap" "$tmp/wake_up.pcap" "$captures"/*.pcap; do
        damaged=$tmp/damaged-$seed-$(basename "$file")
        editcap -E 0.03 --seed "$seed" "$file" "$damaged" 2>/dev/null && robust+=("$damaged")
    done
    # Cut by the snapshot length as well.
    editcap -s $((42 + seed * 3)) "$captures/config-3port.pcap" "$tmp/snap-$seed.pcap" && robust+=("$tmp/snap-$seed.pcap")
done
mergecap -a -F pcap -w "$tmp/robust.pcap" "${robust[@]}" || fail "mergecap"
: >"$tmp/stderr"
ts -r "$tmp/robust.pcap" -V >"$tmp/decoded" || fail "tshark exits with an error on the damaged captures"
frames=$(grep -c '^Frame [0-9]' "$tmp/decoded")
ours=$(ts -r "$tmp/robust.pcap" -Y vyr -T fields -e frame.number | wc -l)
malformed=$(ts -r "$tmp/robust.pcap" -Y vyr.malformed -T fields -e frame.number | wc -l)
if grep -q 'Lua Error' "$tmp/decoded" "$tmp/stderr"; then
    fail "Lua error: $(grep -m3 -B30 'Lua Error' "$tmp/decoded" | grep -E '^Frame|Lua Error')"
else
    echo "ok    ${#robust[@]} captures, $frames frames ($ours VYR, $malformed of them malformed): no Lua error"
fi

# ---------------------------------------------------------------------------------------------------
step "personal plugin folder"
personal=$(tshark -G folders 2>/dev/null | sed -n 's/^Personal Lua Plugins:\s*//p')
mkdir -p "$personal" && cp "$plugin" "$personal/"
if tshark -G protocols 2>/dev/null | grep -qP '^VYR module configuration\tVYR\tvyr$'; then
    echo "ok    tshark loads the plugin from $personal"
else
    fail "tshark does not load the plugin from $personal"
fi
rm -f "$personal/vyr.lua"

: >"$tmp/stderr"
if [ "$failures" -ne 0 ]; then
    echo "wireshark dissector: $failures failure(s)"
    exit 1
fi
echo "wireshark dissector: ok"
