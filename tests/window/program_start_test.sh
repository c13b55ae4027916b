#!/bin/bash
# Starts the built program from a temporary installation without a display: "9" in RunListNum.txt
# ends it by itself at once, "0" or no file starts it interactively.
set -u
program=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/Feedlet" "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
cp "$program" "$root/Feedlet/corvanesync"
cd "$root/Feedlet" || exit 1
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

fail() { echo "FAIL: $*"; exit 1; }

printf '9\r\n' > RunListNum.txt
# It ends at once; the limit only tells a start that hangs from one slowed by a loaded machine.
timeout 20 ./corvanesync
status=$?
[ "$status" -eq 124 ] && fail "an unattended start with 9 did not end within 20 seconds"
[ "$status" -eq 0 ] || fail "an unattended start with 9 ended with status $status"
[ "$(tr -d '\r\n' < RunListNum.txt)" = "0" ] || fail "RunListNum.txt holds '$(cat RunListNum.txt)' instead of 0"

interactive() {
    ./corvanesync &
    local pid=$!
    # The start resets the number first thing; a slow start (a sanitizer build on a loaded machine)
    # is waited for, up to 20 seconds, and must then still be running.
    for _ in $(seq 200); do
        [ "$(tr -d '\r\n' < RunListNum.txt 2>/dev/null)" = "0" ] && break
        sleep 0.1
    done
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "an interactive start ($1) ended by itself"
    kill "$pid"
    wait "$pid" 2>/dev/null
    [ "$(tr -d '\r\n' < RunListNum.txt)" = "0" ] || fail "RunListNum.txt not reset after an interactive start ($1)"
}
printf '0\r\n' > RunListNum.txt
interactive "0"
rm -f RunListNum.txt
interactive "no file"
echo "program start: passed"
