#!/usr/bin/env bash
# Scripted bash completion of vyrctl: each row is a command line as typed before Tab and the
# completions bash offers. Usage: completion.sh COMPLETION_SCRIPT VYRCTL
set -uo pipefail
script=$1
vyrctl=$2
# shellcheck source=/dev/null
source "$script"
failures=0

# The completions of a line, sorted and joined by spaces.
complete_line() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -r -a COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vyrctl vyrctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local got
    got=$(complete_line "$1")
    if [[ $got != "$2" ]]; then
        echo "FAIL: '$1<Tab>' gives '$got', expected '$2'" >&2
        failures=$((failures + 1))
    fi
}

# The program named on the line is the one that runs: the built vyrctl, by its path.
line() { printf '%s %s' "$vyrctl" "$1"; }

expect "$(line 'se')" "search set"
expect "$(line 're')" "read reset restore"
expect "$(line 'help st')" "store"
expect "$(line '--port 1902 de')" "defaults"
expect "$(line '--vers')" "--version"
expect "$(line 'read 027701010000 --te')" "--temporary"
expect "$(line 'read 027701010000 --ti')" "--timeout"
expect "$(line 'set --st')" "--store"
expect "$(line 'upgrade --k')" "--key-file"
expect "$(line 'set 027701010000 Baud')" "BaudRate0= BaudRate1= BaudRate2="
expect "$(line 'set 027701010000 StaticIP=10.0.0.9 tcpsv')" "TCPSvrCount0= TCPSvrCount1= TCPSvrCount2="
expect "$(line 'set 027701010000 Static')" "StaticIP="
expect "$(line 'set 027701010000 BaudRate0=96')" ""
expect "$(line 'read --port ')" ""
# Option values: files and folders where the help names one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/settings" && touch "$scratch/fleet.csv"
expect "$(line "apply bench.ini --targets $scratch/fl")" "$scratch/fleet.csv"
expect "$(line "read --config-dir $scratch/")" "$scratch/settings"
expect "$(line 'apply --ta')" "--targets"

# Every command of --help completes from its first letters.
while read -r name _; do
    got=$(complete_line "$(line "$name")")
    [[ " $got " == *" $name "* ]] || { echo "FAIL: '$name<Tab>' gives '$got'" >&2; failures=$((failures + 1)); }
done < <("$vyrctl" --help | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1; next } on { exit }')

[ "$failures" -eq 0 ] || exit 1
echo "completion: ok"
