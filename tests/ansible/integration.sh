#!/usr/bin/env bash
# The collection end to end: ansible-playbook on the controller of tools/sitelab, over SSH to two
# site hosts, each with five simulated modules on its own LAN:
#   site 1: modules out of the carton, all on 192.168.0.7, commissioned from a CSV (store + reset);
#   site 2: modules in service, configured from host_vars data.
# Checks: the first run changes, the second reports changed=0; a field changed by hand shows in
# --check --diff as exactly that field's before/after and nothing is sent; a backup lands on the
# controller per site and MAC and a restore from there undoes the change; a firmware play upgrades
# every module (versions reported, images stored intact) and a second one skips them all; a site
# whose modules do not answer fails with vyrctl's message while the other completes. The modules'
# password comes from an ansible-vault file and appears in no output. No module's datagram reaches
# the controller. The modules' real state is read from vyrsim's state files and with vyrctl on the
# site host.
# Argument: the build folder (vyrctl and vyrsim). Needs root (sshd in the lab).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [ "${1:-}" != --in-lab ]; then
    build="$(realpath "${1:?usage: $0 BUILD_DIR}")"
    work="$(mktemp -d /tmp/vyr-ansible.XXXXXX)"
    trap 'rm -rf "$work"' EXIT
    # The modules' password, made for the run (at most 6 bytes, as a module holds it).
    password="$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
    password="${password:0:6}"
    echo "$password" >"$work/password"
    # The collection as a controller gets it: the built tarball, installed offline.
    ansible-galaxy collection build "$root/ansible" --output-path "$work" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; exit 1; }
    ansible-galaxy collection install --offline -p "$work/collections" "$work"/vyrconfig-sx1900-*.tar.gz \
        >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; exit 1; }
    status=0
    "$root/tools/sitelab" --sites 2 --modules-per-site 5 --vyrsim "$build/vyrsim" --vyrctl "$build/vyrctl" \
        --sim-args "--password $password --boot-loader store={dir}/site{site}" \
        --site-args 1 "--factory --ip 192.168.0.7 --mac 02:00:00:00:00:01 --name VYR-SX1900-KM3" \
        -- bash "$0" --in-lab "$work" || status=$?
    exit "$status"
fi

work="$2"
password="$(cat "$work/password")"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
read -r site1_pid site2_pid <<<"$SITELAB_SITE_PIDS"
read -r _ site2_sim <<<"$SITELAB_SIM_PIDS"

# The inventory: the lab's hosts, the repository's host_vars and group_vars, the vault made here.
inv="$work/inventory"
cp -r "$here/inventory" "$inv"
cp "$SITELAB_INVENTORY" "$inv/hosts" # (files named *.ini in an inventory folder are skipped)
head -c 32 /dev/urandom | base64 >"$work/vault-pass"
printf 'vault_vyr_password: "%s"\n' "$password" >"$inv/group_vars/vyr_sites/vault.yml"
ansible-vault encrypt --vault-password-file "$work/vault-pass" "$inv/group_vars/vyr_sites/vault.yml" >/dev/null 2>&1
grep -q '^\$ANSIBLE_VAULT' "$inv/group_vars/vyr_sites/vault.yml" || fail "the vault file is not encrypted"
{
    echo "# The lab's folders on the site hosts (every namespace sees the same files)."
    echo "vyr_site_dir: \"$SITELAB_DIR/{{ inventory_hostname }}\""
    # A test build's sanitizers read these; SSH sessions do not inherit the controller's environment.
    echo "vyr_environment:"
    echo "  VYR_LAB: \"1\""
    for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
        [ -z "${!name:-}" ] || echo "  $name: \"${!name}\""
    done
} >"$inv/group_vars/vyr_sites/lab.yml"

mkdir -p "$work/backups" "$work/tmp"
head -c 65536 /dev/urandom >"$work/sx1900-2003.bin"
export ANSIBLE_COLLECTIONS_PATH="$work/collections"
export ANSIBLE_LOCAL_TEMP="$work/tmp"
export ANSIBLE_NOCOLOR=1
export ANSIBLE_RETRY_FILES_ENABLED=0
export PYTHONDONTWRITEBYTECODE=1

# Every datagram the controller receives, to show afterwards that none came from a module LAN.
tcpdump -i any -n -U -w "$work/controller.pcap" udp 2>"$work/tcpdump.log" &
tcpdump_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/tcpdump.log" && break; sleep 0.05; done

# play NAME PLAYBOOK [ARGS...]: runs it with the lab's inventory and vault, output in NAME.log, exit
# code in $play_rc, and prints its recap lines.
play() {
    local name=$1 playbook=$2
    shift 2
    play_rc=0
    local start=$SECONDS
    ansible-playbook -v -i "$inv" --vault-password-file "$work/vault-pass" -e "vyr_firmware_image=$work/sx1900-2003.bin" -e "vyr_backups=$work/backups" \
        "$here/playbooks/$playbook" "$@" >"$work/$name.log" 2>&1 || play_rc=$?
    echo "--- $name ($playbook $*): exit $play_rc after $((SECONDS - start)) s"
    sed -n '/^PLAY RECAP/,$p' "$work/$name.log" | grep -E '^(PLAY RECAP|site[0-9])' || true
}
# recap NAME HOST 'changed=N failed=M ...': every count given is in HOST's recap line.
recap() {
    local line count
    line="$(sed -n '/^PLAY RECAP/,$p' "$work/$1.log" | grep -E "^$2 +:")" || { fail "$1: no recap line for $2"; return; }
    for count in $3; do
        grep -Eq "(^| )$count( |$)" <<<"$line" || fail "$1: $2 recap lacks $count: $line"
    done
}
expect_rc() { [ "$play_rc" = "$2" ] || fail "$1: ansible-playbook exit $play_rc, expected $2 (see below)"; }
show_log_on_failure() { [ "$failures" -eq "$1" ] || sed 's/^/    /' "$work/$2.log" >&2; }
# pyjson EXPR: the value of the Python expression EXPR over r, the JSON document on standard input.
pyjson() {
    /usr/bin/python3 -c 'import json, sys
text = sys.stdin.read()
value = eval(sys.argv[1], {"r": json.loads(text) if text.strip() else {}})
print(value if isinstance(value, str) else json.dumps(value))' "$1"
}
# json NAME HOST EXPR: pyjson EXPR on HOST's result of the collection's task in run NAME (the one
# result line with "modules" that -v prints, a failed task's too).
json() {
    sed -n "s/^\(ok\|changed\|fatal\): \[$2\]:\? \(FAILED! \)\?=> \({.*\"modules\": \[.*\)/\3/p" "$work/$1.log" | tail -1 |
        pyjson "$3"
}
# state SITE MAC12 KEY: a key of the module's stored settings as its simulator wrote them.
state() { sed -n "s/^$3=//p" "$SITELAB_DIR/site$1/state/$2.ini" | head -1; }
# site_vyrctl SITE ARGS...: vyrctl on the site host, as an operator logged in there runs it.
site_vyrctl() {
    local pid=$site1_pid
    [ "$1" = 1 ] || pid=$site2_pid
    shift
    VYR_PASSWORD="$password" nsenter -t "$pid" -n -- "$SITELAB_VYRCTL" --timeout 1 \
        --config-dir "$work/operator-config" "$@"
}

# The controller reaches the site hosts only: no route to any module LAN.
ip route get 10.77.1.101 >/dev/null 2>&1 && fail "the controller has a route to site 1's module LAN"
ip route get 192.168.0.7 >/dev/null 2>&1 && fail "the controller has a route to the carton address"

# 1. First run: every module changes; site 1 also gets its CSV copied.
f=$failures
play first configure.yml
expect_rc first 0
recap first site1 "changed=2 failed=0"
recap first site2 "changed=1 failed=0"
show_log_on_failure "$f" first
[ "$(json first site1 'len([m for m in r["modules"] if m["outcome"] == "changed"])')" = 5 ] || fail "site 1: not 5 modules changed"
[ "$(json first site1 '" ".join(m["old_ip"] + " " + m["ip"] for m in r["modules"] if m["mac"] == "02:00:00:00:00:03")')" = "192.168.0.7 10.77.1.103" ] ||
    fail "site 1: module 3 not moved from 192.168.0.7 to 10.77.1.103: $(json first site1 'r["modules"]')"
# What the modules hold now (the simulators' state files: stored settings).
while read -r site mac ip name; do
    [ "$(state "$site" "$mac" StaticIP)" = "$ip" ] || fail "site $site $mac StaticIP: $(state "$site" "$mac" StaticIP), expected $ip"
    [ "$(state "$site" "$mac" ModName)" = "$name" ] || fail "site $site $mac ModName: $(state "$site" "$mac" ModName), expected $name"
done <<'TABLE'
1 020000000001 10.77.1.101 Press-1
1 020000000003 10.77.1.103 Oven-1
1 020000000005 10.77.1.105 Packing
2 027702000001 10.77.2.21 Kiln-1
2 027702000003 10.77.2.23 Dryer-1
2 027702000005 10.77.2.25 Sorter
TABLE
[ "$(state 1 020000000002 GatewayIP)" = 10.77.1.1 ] || fail "site 1 module 2: GatewayIP of the profile not stored"
# The port fields, as vyrctl reads them on the site host.
while IFS='|' read -r site ip fields; do
    out="$(site_vyrctl "$site" read "$ip" 2>&1)" || fail "read $ip on site $site: $out"
    IFS=',' read -r -a want <<<"$fields"
    for field in "${want[@]}"; do grep -qx "$field" <<<"$out" || fail "site $site $ip: no $field in: $out"; done
done <<'TABLE'
1|10.77.1.104|BaudRate0=9600,P0=EVEN,WorkMode1=TCP Client,RemoteIP1=10.77.1.1
2|10.77.2.21|BaudRate0=19200,WorkMode1=TCP Client
2|10.77.2.23|BaudRate0=38400,RemoteIP1=10.77.2.1
TABLE

# 2. Second run: nothing to do.
f=$failures
play second configure.yml
expect_rc second 0
recap second site1 "changed=0 failed=0"
recap second site2 "changed=0 failed=0"
show_log_on_failure "$f" second

# 3. Backup of every module to the controller, per site and MAC.
f=$failures
play backup backup.yml
expect_rc backup 0
recap backup site1 "failed=0"
recap backup site2 "failed=0"
show_log_on_failure "$f" backup
for file in site1/020000000001.ini site1/020000000005.ini site2/027702000003.ini; do
    [ -f "$work/backups/$file" ] || fail "no backup $file on the controller: $(cd "$work/backups" && find . -type f)"
done
[ "$(find "$work/backups" -name '*.ini' | wc -l)" = 10 ] || fail "backups: $(cd "$work/backups" && find . -type f)"
grep -qx 'ModName=Dryer-1' "$work/backups/site2/027702000003.ini" || fail "backup of Dryer-1 lacks its name"

# 4. A field changed by hand on one module: --check --diff shows exactly that and sends nothing.
out="$(site_vyrctl 2 set 02:77:02:00:00:03 BaudRate0=4800 --store 2>&1)" || fail "set by hand: $out"
f=$failures
play check configure.yml --check --diff
expect_rc check 0
recap check site1 "changed=0 failed=0"
recap check site2 "changed=1 failed=0"
[ "$(json check site2 '" ".join(m["mac"] for m in r["modules"] if m["changed"])')" = "02:77:02:00:00:03" ] ||
    fail "check: modules that would change: $(json check site2 'r["modules"]')"
[ "$(json check site2 '",".join("%s %s %s" % (c["field"], c["before"], c["after"]) for m in r["modules"] if m["changed"] for c in m["changes"])')" = "BaudRate0 4800 38400" ] ||
    fail "check: the drift is not exactly BaudRate0 4800 -> 38400: $(json check site2 'r["modules"]')"
# The diff in the output: the field's before and after, no other field of any module.
diff_lines="$(grep -E '^[-+][^-+]' "$work/check.log" || true)"
grep -E '^(---|\+\+\+|@@|[-+])' "$work/check.log" || true
grep -Eq '^-.*BaudRate0.*4800' <<<"$diff_lines" || fail "check: no diff line with BaudRate0 4800: $diff_lines"
grep -Eq '^\+.*BaudRate0.*38400' <<<"$diff_lines" || fail "check: no diff line with BaudRate0 38400: $diff_lines"
[ "$(grep -c . <<<"$diff_lines")" = 2 ] || fail "check: diff lines other than the drift's: $diff_lines"
show_log_on_failure "$f" check
out="$(site_vyrctl 2 read 02:77:02:00:00:03 2>&1)" || fail "read after check: $out"
grep -qx 'BaudRate0=4800' <<<"$out" || fail "check mode changed the module: $out"

# 5. Restore from the controller's backups: only the changed module is sent anything.
f=$failures
play restore restore.yml
expect_rc restore 0
recap restore site1 "changed=0 failed=0"
recap restore site2 "changed=1 failed=0"
show_log_on_failure "$f" restore
out="$(site_vyrctl 2 read 02:77:02:00:00:03 2>&1)" || fail "read after restore: $out"
grep -qx 'BaudRate0=38400' <<<"$out" || fail "restore did not bring BaudRate0 back to 38400: $out"

# 6. Firmware: every module from 2002 to 2003, each boot loader storing the image intact; a second
# run skips them all.
f=$failures
play firmware firmware.yml
expect_rc firmware 0
recap firmware site1 "changed=1 failed=0"
recap firmware site2 "changed=1 failed=0"
show_log_on_failure "$f" firmware
for mac in 02:00:00:00:00:0{1,2,3,4,5} 02:77:02:00:00:0{1,2,3,4,5}; do
    grep -Eq "\"msg\": \"$mac 2002 -> 2003 upgraded\"" "$work/firmware.log" || fail "firmware: no report 2002 -> 2003 for $mac"
done
want="$(sha256sum <"$work/sx1900-2003.bin")"
for file in "$SITELAB_DIR"/site1/0200000000*.bin "$SITELAB_DIR"/site2/0277020000*.bin; do
    [ -f "$file" ] && [ "$(sha256sum <"$file")" = "$want" ] || fail "firmware: $file is not the image"
done
[ "$(ls "$SITELAB_DIR"/site*/*.bin | wc -l)" = 10 ] || fail "firmware: images stored: $(ls "$SITELAB_DIR"/site*/*.bin)"
# What the modules answer now (the simulator's state file keeps the version of its start).
for site in 1 2; do
    out="$(site_vyrctl "$site" search --json 2>&1)" || fail "search on site $site: $out"
    [ "$(pyjson '",".join(sorted({str(m["firmwareVersion"]) for m in r["modules"]}))' <<<"$out")" = 2003 ] ||
        fail "firmware: site $site's modules answer with versions $(pyjson '[m["firmwareVersion"] for m in r["modules"]]' <<<"$out")"
done
f=$failures
play firmware-again firmware.yml
expect_rc firmware-again 0
recap firmware-again site1 "changed=0 failed=0"
recap firmware-again site2 "changed=0 failed=0"
[ "$(json firmware-again site1 'len([m for m in r["modules"] if m["outcome"] == "skipped"])')" = 5 ] ||
    fail "firmware again: site 1 not 5 skipped: $(json firmware-again site1 'r["modules"]')"
show_log_on_failure "$f" firmware-again

# 7. Site 2's modules stop answering: site 2 fails with vyrctl's message, site 1 completes.
kill -TERM "$site2_sim"
f=$failures
play silent-site configure.yml
expect_rc silent-site 2
recap silent-site site1 "changed=0 failed=0"
recap silent-site site2 "failed=1"
failed_msg="$(json silent-site site2 'r["msg"]')"
[[ "$failed_msg" == "5 of 5 modules failed: "*"02 77 02 00 00 03 did not answer the search"* ]] ||
    fail "silent site: site 2's message is not vyrctl's: $failed_msg"
[ "$(json silent-site site2 'len([m for m in r["modules"] if m["failed"] and m["rc"] == 3])')" = 5 ] ||
    fail "silent site: not every module of site 2 failed with exit code 3: $(json silent-site site2 'r["modules"]')"
[ "$(json silent-site site1 'len([m for m in r["modules"] if m["outcome"] == "unchanged"])')" = 5 ] ||
    fail "silent site: site 1 did not complete: $(json silent-site site1 'r["modules"]')"
show_log_on_failure "$f" silent-site

# The password appears in no output, results included (-v), and is only in the vault file, encrypted.
if grep -lF -- "$password" "$work"/*.log; then fail "the password appears in the files above"; fi

# No datagram from a module LAN reached the controller; the capture did see the site hosts' searches.
kill -INT "$tcpdump_pid"
wait "$tcpdump_pid" 2>/dev/null || true
from_lans="$(tcpdump -r "$work/controller.pcap" -n 'src net 10.77.0.0/16 or src net 192.168.0.0/16' 2>/dev/null | wc -l)"
from_sites="$(tcpdump -r "$work/controller.pcap" -n 'src net 10.200.0.0/16 and udp dst port 1901' 2>/dev/null | wc -l)"
[ "$from_lans" = 0 ] || fail "$from_lans datagrams from a module LAN reached the controller"
[ "$from_sites" -gt 0 ] || fail "the controller's capture saw no search of a site host (is it capturing?)"
echo "controller capture: $from_sites search datagrams of the site hosts, $from_lans from a module LAN"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "ansible integration: all checks passed"
