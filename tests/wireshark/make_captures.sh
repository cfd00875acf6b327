#!/usr/bin/env bash
# Makes the lab captures of tests/wireshark/captures again: tcpdump on the PC host of a virtual LAN
# (tools/netlab) while vyrctl talks to simulated modules. Nothing leaves the machine. Needs root, the
# Release programs (BUILD, default build-rel) and tcpdump. Not run by the tests: they decode the stored
# captures, whose expected fields they write out as literals.
# Usage: tests/wireshark/make_captures.sh [BUILD]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$src/build-rel}")
out=$src/tests/wireshark/captures
mkdir -p "$out"
cd "$src"
export VYRCTL=$build/vyrctl OUT=$out

# tcpdump on the PC's lab interface, full datagrams, written packet by packet (-U).
capture_start() { tcpdump -i eth1 --immediate-mode -U -s 0 -w "$1" "$2" 2>/dev/null & CAPTURE_PID=$!; sleep 1; }
capture_stop() { sleep 1; kill "$CAPTURE_PID"; wait "$CAPTURE_PID" || true; }
export -f capture_start capture_stop

# A two-port module: search, read, set, store, reset, defaults, and a frame with a wrong password.
tools/netlab --vyrsim "$build/vyrsim" --modules 1 -- bash -c '
    set -e
    capture_start "$OUT/config-2port.pcap" "udp port 1901"
    $VYRCTL search --timeout 1
    $VYRCTL read 10.77.1.11 >/dev/null
    $VYRCTL set 10.77.1.11 ModName=Line-3 BaudRate0=9600 P0=EVEN TCPSvrCount1=2 TCPStyle1=1
    $VYRCTL store 10.77.1.11
    $VYRCTL reset 10.77.1.11
    sleep 1
    $VYRCTL defaults 10.77.1.11 >/dev/null
    $VYRCTL read 10.77.1.11 --password wrong >/dev/null || true
    capture_stop'

# A three-port module: search, read, a change of port 2.
tools/netlab --vyrsim "$build/vyrsim" --modules 1 --sim-args "--ports 3 --name Gate-3P" -- bash -c '
    set -e
    capture_start "$OUT/config-3port.pcap" "udp port 1901"
    $VYRCTL search --timeout 1
    $VYRCTL read 10.77.1.11 >/dev/null
    $VYRCTL set 10.77.1.11 BaudRate2=460800 WorkMode2="TCP Client" RemoteIP2=10.77.1.1 RemotePort2=4001
    capture_stop'

# An upgrade with a 1500-byte image: wake-up, BOOTP, TFTP (three blocks), the search around it.
image=$(mktemp -d)
trap 'rm -rf "$image"' EXIT
head -c 1500 /dev/urandom >"$image/firmware.bin"
export IMAGE=$image/firmware.bin
tools/netlab --vyrsim "$build/vyrsim" --modules 1 --sim-args "--boot-loader store=$image" -- bash -c '
    set -e
    capture_start "$OUT/upgrade.pcap" "udp"
    $VYRCTL upgrade --timeout 1 --ip 10.77.1.11 --mac 027701010000 "$IMAGE"
    capture_stop'
ls -l "$out"
