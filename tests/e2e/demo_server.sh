# The demo data service of an installed test tree, for the end-to-end scripts that source this file.
# They set tool (the installed corvanefiles-server), data (the generated service folder), root (the
# test's scratch folder) and fail (report and exit); server, address and port are set here.
port=""
server=""
start_server() { # extra serve options; the same port again once one was given
    "$tool" serve "$data" --listen "127.0.0.1:${port:-0}" "$@" > "$root/server.out" &
    server=$!
    for _ in $(seq 200); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
    address=$(sed -n 's/^Listening on //p' "$root/server.out")
    [ -n "$address" ] || fail "the demo server did not start"
    port=${address##*:}
}
stop_server() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=""
}
