# shellcheck shell=bash
# shellcheck disable=SC2154 # tool, data and root are set by the script that sources this file
# The demo data service of an installed test tree, for the end-to-end scripts that source this file.
# They set tool (the installed corvanefiles-server), data (the generated service folder), root (the
# test's scratch folder) and fail (report and exit); server, address and port are set here.
#
# The port is chosen below the kernel's ephemeral range. A port the kernel hands out (port 0) can be
# taken, between a stop and a start on it again, by an outgoing connection of any test running
# beside this one, and the restarted server then cannot listen. Outgoing connections and port 0 never
# get a port below that range.
port=""
server=""
address=""
# A port below the ephemeral range, or 0 (the kernel's choice) where that range leaves too little room.
pick_port() {
    local low=32768
    read -r low _ < /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null
    if [ "${low:-0}" -gt 12000 ]; then
        echo $((10000 + (RANDOM * 32768 + RANDOM) % (low - 10000)))
    else
        echo 0
    fi
}
# Starts the server and waits until it listens; 1 when it ended (or hung) without listening.
try_server() { # port, extra serve options
    local listen=$1
    shift
    # Emptied here, before the start: the server's own truncation comes later, and until then a
    # look at the file would find the previous server's "Listening" line.
    : > "$root/server.out"
    "$tool" serve "$data" --listen "127.0.0.1:$listen" "$@" > "$root/server.out" 2> "$root/server.err" &
    server=$!
    for _ in $(seq 200); do
        grep -q Listening "$root/server.out" 2>/dev/null && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.05
    done
    address=$(sed -n 's/^Listening on //p' "$root/server.out")
    [ -n "$address" ] && return 0
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
    return 1
}
start_server() { # extra serve options; the same port again once one was given
    if [ -n "$port" ]; then
        # Another program may hold the port for a moment (a port of our own range taken by chance).
        for _ in $(seq 20); do
            try_server "$port" "$@" && return 0
            sleep 0.25
        done
        fail "the demo server did not start again on port $port: $(cat "$root/server.err")"
    fi
    for _ in $(seq 20); do
        try_server "$(pick_port)" "$@" && break
    done
    [ -n "$address" ] || fail "the demo server did not start: $(cat "$root/server.err")"
    port=${address##*:}
}
stop_server() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
}
