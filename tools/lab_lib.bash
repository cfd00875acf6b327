# Helpers of the lab tools (tools/sitelab), sourced: hosts are `unshare -n` child processes entered
# with nsenter by pid, all inside the private network namespace the tool runs in; no named
# namespaces are created. The tool sets `trap lab_cleanup EXIT` and, if its folder is temporary,
# lab_on_exit_remove to that folder.

lab_host_pids=()   # namespace holders
declare -A lab_host_nets=()  # their network namespaces (as /proc/PID/ns/net reads)
lab_sim_pids=()    # long-running programs in the hosts, asked to stop with TERM first
lab_cmd_pid=""
lab_on_exit_remove=""

# lab_program NAME [PATH]: PATH if given, else build-rel/NAME, else build/NAME of this checkout.
lab_program() {
    local name=$1 path=${2:-} root
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    if [ -z "$path" ]; then
        path="$root/build-rel/$name"
        [ -x "$path" ] || path="$root/build/$name"
    fi
    [ -x "$path" ] || return 1
    realpath "$path"
}

# True while the process runs (a zombie waiting to be reaped does not count).
lab_running() {
    local state
    state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)"
    [ -n "$state" ] && [ "$state" != Z ]
}

# A host: a process in a network namespace of its own; it dies with the tool even on SIGKILL.
# Sets lab_new_host_pid.
lab_new_host() {
    unshare -n -- setpriv --pdeathsig KILL sleep infinity &
    local pid=$! own net=""
    own="$(readlink /proc/self/ns/net)"
    for _ in $(seq 200); do
        net="$(readlink "/proc/$pid/ns/net" 2>/dev/null)" || true
        [ -z "$net" ] || [ "$net" = "$own" ] || break
        sleep 0.01
    done
    [ -n "$net" ] && [ "$net" != "$own" ] || { echo "lab: host namespace did not come up" >&2; exit 2; }
    lab_host_pids+=("$pid")
    lab_host_nets[$net]=1
    lab_new_host_pid=$pid
}

lab_in_host() {
    local pid=$1
    shift
    nsenter -t "$pid" -n -- "$@"
}

# lab_attach PID BRIDGE IFNAME ADDRESS/PREFIX LABNAME DEFAULT_ROUTE(yes|no): joins the host to a
# bridge of the tool's namespace; the bridge's end of the veth is called LABNAME.
lab_attach() {
    local pid=$1 bridge=$2 ifname=$3 address=$4 labname=$5 default_route=$6
    ip link add "$labname" type veth peer name "$ifname" netns "$pid"
    ip link set "$labname" master "$bridge" up
    lab_in_host "$pid" ip addr add "$address" dev "$ifname"
    lab_in_host "$pid" ip link set "$ifname" up
    if [ "$default_route" = yes ]; then
        lab_in_host "$pid" ip route add default dev "$ifname"
    fi
}

# lab_wait_for_line FILE PATTERN [PID]: waits up to 6 s for a line matching PATTERN (grep -E) in
# FILE; gives up early when PID (if given) ends.
lab_wait_for_line() {
    local file=$1 pattern=$2 pid=${3:-}
    for _ in $(seq 300); do
        grep -Eq "$pattern" "$file" 2>/dev/null && return 0
        [ -z "$pid" ] || lab_running "$pid" || break
        sleep 0.02
    done
    grep -Eq "$pattern" "$file" 2>/dev/null
}

# Every process whose network namespace is one of the hosts' (sessions sshd started, SSH
# connections a command left behind), by pid.
lab_pids_in_hosts() {
    local path net
    # One find for every process ("/proc/PID/ns/net net:[INODE]"), not a readlink each.
    while read -r path net; do
        [ -z "$net" ] || [ -z "${lab_host_nets[$net]:-}" ] || { path=${path#/proc/}; echo "${path%%/*}"; }
    done < <(find /proc/[0-9]*/ns/net -maxdepth 0 -printf '%p %l\n' 2>/dev/null || true)
}

lab_cleanup() {
    local status=$?
    trap - EXIT INT TERM
    [ -z "$lab_cmd_pid" ] || kill -TERM "$lab_cmd_pid" 2>/dev/null || true
    local pid
    for pid in "${lab_sim_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${lab_sim_pids[@]}"; do
        # A program that ignores TERM for 3 s is killed.
        for _ in $(seq 30); do lab_running "$pid" || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    for pid in $(lab_pids_in_hosts); do kill -KILL "$pid" 2>/dev/null || true; done
    # Killing a holder frees its namespace, which destroys its veth ends and so their peers.
    for pid in "${lab_host_pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    [ -z "$lab_on_exit_remove" ] || rm -rf "$lab_on_exit_remove"
    exit "$status"
}

# lab_run_on PID COMMAND...: runs the command in the host and exits with its status. In the
# background with stdin kept, so a trap can stop it and an interactive command still reads the
# terminal.
lab_run_on() {
    local pid=$1 status
    shift
    nsenter -t "$pid" -n -- "$@" <&0 &
    lab_cmd_pid=$!
    set +e
    wait "$lab_cmd_pid"
    status=$?
    set -e
    lab_cmd_pid=""
    exit "$status"
}
