#!/usr/bin/env bash
# The desktop application against modules of every kind, each scenario a run of the window driven
# by its script (src/gui/main_script.h). After each scenario, every module's stored and running
# settings (the state files the simulators write) are compared byte for byte with the blocks
# written out below: the edits land in the module they were meant for, and nowhere else.
#
# The lab: host 1 module A (two ports); host 2 three modules out of the carton sharing one address;
# host 3 a module with firmware 2001 (the window does not configure it); host 4 a module with a
# password of its own; host 5 a module with three ports.
set -euo pipefail
source "$(dirname "$0")/config_lib.bash"
in_lab "$@" -- --modules 5 --sim-args "--state-dir {tmp}/state" \
    --host-args 2 "--count 3 --factory" --host-args 3 "--firmware-version 2001" \
    --host-args 4 "--password pw4" --host-args 5 "--ports 3"

A="02 77 01 01 00 00"
F0="02 77 01 02 00 00"
F1="02 77 01 02 00 01"
F2="02 77 01 02 00 02"
OLD="02 77 01 03 00 00"
PW="02 77 01 04 00 00"
E="02 77 01 05 00 00"
modules=("$A" "$F0" "$F1" "$F2" "$OLD" "$PW" "$E")

# Base blocks (67 bytes), fields apart: signature "VYR", static address, UPnP port 6432, HTTP port
# 80, a byte, static IP (last number first), gateway, mask, name (16), user name (6), password (6), a
# byte, device ID 1, ID type 0, user MAC (all FF: the module's own), 8 bytes.
base_a="565952 80 2019 5000 00 0B014D0A 01014D0A 00FFFFFF 5659522D4831 00000000000000000000 61646D696E00 716F76657800 00 0100 00 FFFFFFFFFFFF 0000000000000000"
base_f="565952 80 2019 5000 00 0C014D0A 01014D0A 00FFFFFF 5659522D4832 00000000000000000000 61646D696E00 716F76657800 00 0100 00 FFFFFFFFFFFF 0000000000000000"
base_old="565952 80 2019 5000 00 0D014D0A 01014D0A 00FFFFFF 5659522D4833 00000000000000000000 61646D696E00 716F76657800 00 0100 00 FFFFFFFFFFFF 0000000000000000"
base_pw="565952 80 2019 5000 00 0E014D0A 01014D0A 00FFFFFF 5659522D4834 00000000000000000000 61646D696E00 707734000000 00 0100 00 FFFFFFFFFFFF 0000000000000000"
base_e="565952 80 2019 5000 00 0F014D0A 01014D0A 00FFFFFF 5659522D4835 00000000000000000000 61646D696E00 716F76657800 00 0100 00 FFFFFFFFFFFF 0000000000000000"
# Edited in the window: the name "Lab-A", "Lab-F1", "Lab-PW".
base_a_named="565952 80 2019 5000 00 0B014D0A 01014D0A 00FFFFFF 4C61622D41 0000000000000000000000 61646D696E00 716F76657800 00 0100 00 FFFFFFFFFFFF 0000000000000000"
base_f1_named="565952 80 2019 5000 00 0C014D0A 01014D0A 00FFFFFF 4C61622D4631 00000000000000000000 61646D696E00 716F76657800 00 0100 00 FFFFFFFFFFFF 0000000000000000"
base_pw_named="565952 80 2019 5000 00 0E014D0A 01014D0A 00FFFFFF 4C61622D5057 00000000000000000000 61646D696E00 707734000000 00 0100 00 FFFFFFFFFFFF 0000000000000000"

# Port blocks (63 bytes): 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control, 4
# zero bytes, local and remote port, remote address "192.168.0.1" (30), 4 bytes, flags, work mode
# (3 TCP Server), pack length 200, pack time 10, a byte, server count 1 and style 0, 4 bytes.
port_23="00C20100 08 01 01 01 00000000 1700 1700 3139322E3136382E302E31 00000000000000000000000000000000000000 00000000 00 03 C8000000 0A 00 11 00000000"
port_26="00C20100 08 01 01 01 00000000 1A00 1A00 3139322E3136382E302E31 00000000000000000000000000000000000000 00000000 00 03 C8000000 0A 00 11 00000000"
port_29="00C20100 08 01 01 01 00000000 1D00 1D00 3139322E3136382E302E31 00000000000000000000000000000000000000 00000000 00 03 C8000000 0A 00 11 00000000"
# Edited: port 0 local port 4001 in TCP Client (1); port 2 local port 4003 in UDP (0).
port0_4001_client="00C20100 08 01 01 01 00000000 A10F 1700 3139322E3136382E302E31 00000000000000000000000000000000000000 00000000 00 01 C8000000 0A 00 11 00000000"
port2_4003_udp="00C20100 08 01 01 01 00000000 A30F 1D00 3139322E3136382E302E31 00000000000000000000000000000000000000 00000000 00 00 C8000000 0A 00 11 00000000"

blocks() { local all="$*"; echo "${all// /}"; } # the pieces joined, spaces dropped

declare -A want_stored=() want_running=()
expect() { # expect MAC STORED RUNNING
    want_stored[$1]="$2"
    want_running[$1]="$3"
}
factory_a="$(blocks "$base_a" "$port_23" "$port_26")"
expect "$A" "$factory_a" "$factory_a"
for f in "$F0" "$F1" "$F2"; do expect "$f" "$(blocks "$base_f" "$port_23" "$port_26")" "$(blocks "$base_f" "$port_23" "$port_26")"; done
expect "$OLD" "$(blocks "$base_old" "$port_23" "$port_26")" "$(blocks "$base_old" "$port_23" "$port_26")"
expect "$PW" "$(blocks "$base_pw" "$port_23" "$port_26")" "$(blocks "$base_pw" "$port_23" "$port_26")"
factory_e="$(blocks "$base_e" "$port_23" "$port_26" "$port_29")"
expect "$E" "$factory_e" "$factory_e"

# The first byte where two hex texts differ, as "byte N: X instead of Y".
first_difference() {
    local got=$1 want=$2 i
    [ ${#got} -eq ${#want} ] || { echo "${#got} hex digits instead of ${#want}"; return; }
    for ((i = 0; i < ${#got}; i += 2)); do
        [ "${got:i:2}" = "${want:i:2}" ] || { echo "byte $((i / 2)): ${got:i:2} instead of ${want:i:2}"; return; }
    done
}

state_block() { # state_block MAC Stored|Running
    local file="$lab_tmp/state/${1// /}.ini"
    sed -n "/^\[$2\]/,/^\[/p" "$file" | grep '^Block=' | cut -d= -f2
}

# Every module answers a search once it has handled what reached it before, so its state file is
# then final; then each module's blocks are compared with what the scenario leaves.
check_modules() {
    local scenario=$1 mac got
    expect_exit 0 "$scenario: search after it" -- "${vyrctl[@]}" search
    contains "$out" "^7 modules found" "$scenario: every module still answers"
    for mac in "${modules[@]}"; do
        got="$(state_block "$mac" Stored)"
        [ "$got" = "${want_stored[$mac]}" ] ||
            fail "$scenario: $mac stored block, $(first_difference "$got" "${want_stored[$mac]}")"
        got="$(state_block "$mac" Running)"
        [ "$got" = "${want_running[$mac]}" ] ||
            fail "$scenario: $mac running block, $(first_difference "$got" "${want_running[$mac]}")"
    done
}

# window SCENARIO CONFIG_DIR: runs the window on the script given on standard input.
window() {
    local scenario=$1 config=$2
    mkdir -p "$config"
    cat >"$lab_tmp/script"
    local status=0
    env QT_QPA_PLATFORM=offscreen VYR_GUI_SCRIPT="$lab_tmp/script" \
        timeout 120 "$build/vyrconfig" --config-dir "$config" >"$lab_tmp/window.out" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$scenario: vyrconfig ended with $status"
        sed 's/^/    window: /' "$lab_tmp/window.out" >&2
    fi
}

check_modules "at the start"

window "Base Save on A" "$lab_tmp/c1" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $A
wait-edit edt_ModName VYR-H1
set edt_ModName Lab-A
click btn_BaseSave
wait-message lang_Hint_ACK
close
SCRIPT
expect "$A" "$factory_a" "$(blocks "$base_a_named" "$port_23" "$port_26")"
check_modules "Base Save on A"

# A read shows the stored settings (the old name); Save COM0 sends port 0 only.
window "Save COM0 on A" "$lab_tmp/c2" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $A
wait-edit edt_LocalPort0 23
set edt_LocalPort0 4001
select cbb_WorkMode0 1
click btn_SaveCOM0
wait-message lang_Hint_ACK
close
SCRIPT
expect "$A" "$factory_a" "$(blocks "$base_a_named" "$port0_4001_client" "$port_26")"
check_modules "Save COM0 on A"

window "Save Config on A" "$lab_tmp/c3" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $A
wait-edit edt_ModName VYR-H1
click btn_SaveConfig
wait-message lang_Hint_ACK
close
SCRIPT
a_edited="$(blocks "$base_a_named" "$port0_4001_client" "$port_26")"
expect "$A" "$a_edited" "$a_edited"
check_modules "Save Config on A"

# A change not stored, then Device Reset: the running settings are the stored ones again.
window "Device Reset on A" "$lab_tmp/c4" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $A
wait-edit edt_ModName Lab-A
set edt_ModName Lost-by-reset
click btn_BaseSave
wait-message lang_Hint_ACK
click btn_Reset
answer yes
wait-message lang_Hint_ACK
close
SCRIPT
check_modules "Device Reset on A"

window "Default Config on A" "$lab_tmp/c5" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $A
wait-edit edt_ModName Lab-A
click btn_Default
answer yes
wait-edit edt_ModName VYR-H1
close
SCRIPT
expect "$A" "$factory_a" "$factory_a"
check_modules "Default Config on A"

# One of three modules that share an address: only the module of its MAC takes the save.
window "Base Save and Save Config on a module sharing its address" "$lab_tmp/c6" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $F1
wait-edit edt_ModName VYR-H2
set edt_ModName Lab-F1
click btn_BaseSave
wait-message lang_Hint_ACK
click btn_SaveConfig
wait-message lang_Hint_ACK
close
SCRIPT
f1_edited="$(blocks "$base_f1_named" "$port_23" "$port_26")"
expect "$F1" "$f1_edited" "$f1_edited"
check_modules "Base Save and Save Config on a module sharing its address"

# Port 2 of the three-port module.
window "Save COM2 and Save Config on the three-port module" "$lab_tmp/c7" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $E
wait-edit edt_LocalPort2 29
set edt_LocalPort2 4003
select cbb_WorkMode2 0
click btn_SaveCOM2
wait-message lang_Hint_ACK
click btn_SaveConfig
wait-message lang_Hint_ACK
close
SCRIPT
e_edited="$(blocks "$base_e" "$port_23" "$port_26" "$port2_4003_udp")"
expect "$E" "$e_edited" "$e_edited"
check_modules "Save COM2 and Save Config on the three-port module"

# The module with its own password: the read is refused, the password dialog takes its password,
# the read again, then a save.
window "the password module" "$lab_tmp/c8" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $PW
wait-message lang_Hint_PswdErr
window Tfrm_Log
set edt_Paswd pw4
click btn_OK
window Tfrm_Main
click btn_Read
wait-edit edt_ModName VYR-H4
set edt_ModName Lab-PW
click btn_BaseSave
wait-message lang_Hint_ACK
click btn_SaveConfig
wait-message lang_Hint_ACK
close
SCRIPT
pw_edited="$(blocks "$base_pw_named" "$port_23" "$port_26")"
expect "$PW" "$pw_edited" "$pw_edited"
check_modules "the password module"

# A save never reaches a module other than the one the form was read from. In each of these ways
# nothing may change anywhere: the module was not read, so the window sends nothing to it.

# Module A read, then the firmware-2001 module selected (the window says it cannot configure it).
save_after_selecting_old_firmware() {
    window "A read, the old module selected, Base Save" "$lab_tmp/c9" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $A
wait-edit edt_ModName VYR-H1
set edt_ModName Lab-A
row-mac $OLD
answer ok
click btn_BaseSave
close
SCRIPT
    check_modules "A read, the old module selected, Base Save"
}

# The form holds the last run's values (program.ini); modules selected that were not read: the old
# one, and the password module, whose password is then given.
save_of_last_runs_values() {
    mkdir -p "$lab_tmp/c10"
    printf '[Base]\nModName=From-last-run\nStaticIP=10.77.1.99\n' >"$lab_tmp/c10/program.ini"
    window "program.ini's values, modules not read, Base Save" "$lab_tmp/c10" <<SCRIPT
wait-edit edt_ModName From-last-run
click btn_Search
wait-rows 7
row-mac $OLD
answer ok
click btn_BaseSave
row-mac $PW
wait-message lang_Hint_PswdErr
window Tfrm_Log
set edt_Paswd pw4
click btn_OK
window Tfrm_Main
click btn_BaseSave
close
SCRIPT
    check_modules "program.ini's values, modules not read, Base Save"
}

# A read of the three-port module that gets no reply (its simulator is stopped meanwhile) puts A's
# values back; Base Save then must not send them to the silent module. The module takes up again
# what reached it once its simulator runs on, before it answers the search of check_modules.
save_after_read_without_reply() {
    rm -f "$lab_tmp/searched.png" "$lab_tmp/stopped"
    local sims=($NETLAB_SIM_PIDS)
    local e_sim=${sims[4]}
    # Once the window has read A, the three-port module's simulator stops.
    (
        for _ in $(seq 1200); do [ -f "$lab_tmp/searched.png" ] && break; sleep 0.1; done
        kill -STOP "$e_sim"
        touch "$lab_tmp/stopped"
    ) &
    local stopper=$!
    window "A read, a read without reply, Base Save" "$lab_tmp/c11" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $A
wait-edit edt_ModName VYR-H1
grab $lab_tmp/searched.png
wait-file $lab_tmp/stopped
row-mac $E
wait-edit edt_ModName VYR-H1
click btn_BaseSave
close
SCRIPT
    kill "$stopper" 2>/dev/null || true
    wait "$stopper" 2>/dev/null || true
    kill -CONT "$e_sim"
    check_modules "A read, a read without reply, Base Save"
}

# A read, then a new search: the form's values belong to no listed module any more.
save_after_new_search() {
    window "A read, a new search, Base Save" "$lab_tmp/c12" <<SCRIPT
click btn_Search
wait-rows 7
row-mac $A
wait-edit edt_ModName VYR-H1
set edt_ModName Lab-A
click btn_Search
wait-rows 7
click btn_BaseSave
row-mac $OLD
answer ok
click btn_BaseSave
close
SCRIPT
    check_modules "A read, a new search, Base Save"
}

for scenario in save_after_selecting_old_firmware save_of_last_runs_values save_after_read_without_reply \
    save_after_new_search; do
    "$scenario"
done

[ "$failures" -eq 0 ] || exit 1
echo "gui module blocks: ok"
