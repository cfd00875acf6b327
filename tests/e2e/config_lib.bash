# Helpers of the lab tests of vyrctl, sourced by config_*.sh and fleet_*.sh (".bash", so CTest does not
# take it for a test). A failed check is recorded and the script goes on, so one run reports all.
failures=0

# The set-up every lab test shares: called as `in_lab "$@" -- NETLAB_OPTIONS...` at the top of the
# script. Outside the lab (the script's argument is the build folder) it makes the test's folder,
# builds the lab with the given netlab options ({tmp} in them stands for the test's folder), runs the
# script again inside it and exits with its status. Inside the lab it sets build, lab_tmp (the test's
# folder) and vyrctl (the built vyrctl with a settings folder of the test's own, time-out 1 s).
in_lab() {
    local -a script_args=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        script_args+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    if [ "${script_args[0]:-}" != --in-lab ]; then
        build="$(realpath "${script_args[0]:?usage: $0 BUILD_DIR}")"
        lab_tmp="$(mktemp -d)"
        trap 'rm -rf "$lab_tmp"' EXIT
        local -a netlab_args=("${@//\{tmp\}/$lab_tmp}")
        local status=0
        "$(dirname "${BASH_SOURCE[0]}")/../../tools/netlab" --vyrsim "$build/vyrsim" "${netlab_args[@]}" \
            -- bash "$0" --in-lab "$build" "$lab_tmp" || status=$?
        exit "$status"
    fi
    build="${script_args[1]}"
    lab_tmp="${script_args[2]}"
    vyrctl=("$build/vyrctl" --timeout 1 --config-dir "$lab_tmp/config")
}

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_exit CODE DESCRIPTION -- COMMAND...: runs the command, keeps its output in $out and $err.
expect_exit() {
    local want="$1" what="$2"
    shift 3
    set +e
    "$@" >"$lab_tmp/out" 2>"$lab_tmp/err"
    local got=$?
    set -e
    out="$(cat "$lab_tmp/out")"
    err="$(cat "$lab_tmp/err")"
    if [ "$got" != "$want" ]; then
        fail "$what: exit $got, expected $want"
        sed 's/^/    out: /' "$lab_tmp/out" >&2
        sed 's/^/    err: /' "$lab_tmp/err" >&2
    fi
}

contains() { # contains TEXT PATTERN DESCRIPTION (grep -E on the text)
    grep -Eq -- "$2" <<<"$1" || fail "$3: no line matches '$2' in:
$1"
}

lacks() {
    if grep -Eq -- "$2" <<<"$1"; then fail "$3: '$2' should not appear in:
$1"; fi
}

# The configuration frames for one MAC ("02 77 01 01 00 00") in a capture file (one frame per line
# of hex pairs). Frames are broadcast, so every module hears the frames for the others too.
config_frames() { grep "^FF .. .. $2 " "$1" || true; }

# Every line of a capture is a well-formed frame: the length byte counts the bytes from the command
# to the end of the payload, and the last byte is the sum of the bytes between header and checksum.
check_frames_well_formed() {
    local file="$1" line
    while read -r line; do
        [ -n "$line" ] || continue
        local -a b=($line)
        local n=${#b[@]} sum=0 i
        [ "${b[0]}" = "FF" ] || fail "$file: frame without header FF: $line"
        if [ "$n" -eq 4 ]; then
            [ "$line" = "FF 01 01 02" ] || fail "$file: 4-byte frame that is no search frame: $line"
            continue
        fi
        [ $((16#${b[1]})) -eq $((n - 3)) ] || fail "$file: length byte ${b[1]} for $n bytes: $line"
        for ((i = 1; i < n - 1; i++)); do sum=$((sum + 16#${b[i]})); done
        [ $((sum % 256)) -eq $((16#${b[n - 1]})) ] || fail "$file: checksum ${b[n - 1]}, expected $(printf %02X $((sum % 256)))"
    done <"$file"
}
