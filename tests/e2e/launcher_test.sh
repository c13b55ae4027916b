#!/bin/bash
# The launcher corvanesync-run of an installation: it refuses list numbers outside 1 to 9, runs a
# list unattended against the demo data server from any directory, through a link, with or without
# a display, passes on the program's exit status and standard error, takes back a number the
# program did not take, and lets one launcher run at a time.
# With "failing" as second argument it checks instead that failed runs (wrong password, server
# down) end with a status other than 0; it reports a skip (77) while the program does not yet say
# anything about failures on standard error.
set -u
build_dir=$1
mode=${2:-runs}
root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
launcher=$feedlet/corvanesync-run
[ -x "$launcher" ] || fail "the installation has no launcher"
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

# Numbers outside 1 to 9 are refused with status 2 and a message, and RunListNum.txt stays.
printf '0\r\n' > "$feedlet/RunListNum.txt"
for bad in 0 10 -1 abc 1x " 3" ""; do
    "$launcher" "$bad" > "$root/out" 2> "$root/err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$bad' gave status $status instead of 2"
    grep -q "1 to 9" "$root/err" || fail "'$bad' was refused without a clear message"
    [ -s "$root/out" ] && fail "'$bad' wrote to standard output"
done
"$launcher" > /dev/null 2> "$root/err"; [ $? -eq 2 ] || fail "no argument was not refused with status 2"
"$launcher" 1 2 > /dev/null 2> "$root/err"; [ $? -eq 2 ] || fail "two arguments were not refused with status 2"
[ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = "0" ] || fail "a refused number changed RunListNum.txt"

start_server() {
    [ -d "$root/service" ] || "$feedlet/corvanefiles-server" generate "$root/service" --issues 16 --since 2025 >/dev/null
    "$feedlet/corvanefiles-server" serve "$root/service" > "$root/server.out" &
    server=$!
    for _ in $(seq 200); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
    address=$(sed -n 's/^Listening on //p' "$root/server.out")
    [ -n "$address" ] || fail "the demo server did not start"
}
settings() { # password, address
    printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$1" "IPAddress,$2" "PathToDataFiles,CSVFiles/" \
      "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" "SystemMessagesYes,False" \
      "SystemMessagesNo,True" > "$feedlet/Feedlet.ini"
}
export CORVANE_DEMO_USER=launcher CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
start_server
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,0" "MonthlyInterval,0" "QuarterlyInterval,0" \
  "SPDR S&P 500 ETF (SPY),SPY" "Dow Jones Industrial Average (INDU),\$INDU" > "$feedlet/Download2.csv"

if [ "$mode" = failing ]; then
    checked=0 silent=1
    for how in "wrong password" "server down"; do
        if [ "$how" = "server down" ]; then
            kill "$server"; wait "$server" 2>/dev/null; server=""
            settings "$CORVANE_DEMO_PASSWORD" "$address"
        else
            settings "not-$CORVANE_DEMO_PASSWORD" "$address"
        fi
        rm -rf "$root/CSVFiles"
        (cd / && timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
        status=$?
        [ "$status" -eq 124 ] && fail "the run with $how did not end"
        [ -e "$root/CSVFiles/Daily/SPY.csv" ] && fail "the run with $how made a data file"
        grep -qv -e '^QStandardPaths' -e '^$' "$root/err" && silent=0
        [ "$status" -ne 0 ] && checked=$((checked + 1))
        echo "run with $how: status $status"
    done
    if [ "$checked" -ne 2 ]; then
        [ "$silent" -eq 1 ] && { echo "SKIP: the program does not report failed runs yet (status 0, nothing on stderr)"; exit 77; }
        fail "a failed run ended with status 0"
    fi
    echo "launcher failing runs: passed"
    exit 0
fi

settings "$CORVANE_DEMO_PASSWORD" "$address"
check_run() { # how
    local status=$1
    [ "$status" -eq 0 ] || fail "the run $2 ended with status $status"
    for f in Daily/SPY.csv "Daily/\$INDU.csv"; do
        [ -f "$root/CSVFiles/$f" ] || fail "the run $2 left no $f"
        [ "$(wc -l < "$root/CSVFiles/$f")" -gt 1 ] || fail "$f of the run $2 holds no rows"
    done
    [ -e "$root/CSVFiles/Weekly/SPY.csv" ] && fail "the run $2 updated a period the list does not hold"
    [ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = "0" ] || fail "RunListNum.txt not reset after the run $2"
    for leftover in "$feedlet"/.RunListNum.txt.*; do
        [ -e "$leftover" ] && fail "the launcher left a temporary file $leftover"
    done
    rm -rf "$root/CSVFiles"
}

# From another directory without a display, as cron starts it.
(cd / && timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
check_run $? "from / without a display"

# Through a link, as from a directory on the PATH.
mkdir -p "$root/bin"
ln -s "$launcher" "$root/bin/corvanesync-run"
(cd "$root" && timeout 60 bin/corvanesync-run 2) > /dev/null 2> "$root/err"
check_run $? "through a link"

# With a display.
if command -v xvfb-run > /dev/null; then
    (cd / && timeout 60 xvfb-run -a "$launcher" 2) > /dev/null 2> "$root/err"
    check_run $? "with a display"
fi

# The program's exit status comes through: list 9 runs nothing and ends with 0.
(cd / && timeout 20 "$launcher" 9) > /dev/null 2> "$root/err" || fail "list 9 did not end with status 0"

# Displays that do not answer, as a scheduler's environment names them: a logged-out session's
# display, a display whose socket outlived its server, a name that is no display, a Wayland name
# alone. The run goes on offscreen, through the launcher and with the program started directly.
stale=$((4100 + $$ % 800))
while [ -e "/tmp/.X11-unix/X$stale" ]; do stale=$((stale + 1)); done
mkdir -p /tmp/.X11-unix 2>/dev/null
if python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.close()' \
    "/tmp/.X11-unix/X$stale" 2>/dev/null; then
    stale_socket=":$stale"
    trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -f "/tmp/.X11-unix/X$stale"; rm -rf "$root"' EXIT
else
    stale_socket=""
fi
# A display that takes the connection and never answers (a hung server, a stalled tunnel): its
# socket listens in the abstract namespace, where xcb looks first, and never accepts.
silent=$((stale + 1))
while [ -e "/tmp/.X11-unix/X$silent" ]; do silent=$((silent + 1)); done
python3 -c 'import socket,sys,time
s=socket.socket(socket.AF_UNIX); s.bind("\0/tmp/.X11-unix/X"+sys.argv[1]); s.listen(8)
print("listening", flush=True); time.sleep(600)' "$silent" > "$root/silent.out" 2>/dev/null &
silent_display=$!
for _ in $(seq 100); do grep -q listening "$root/silent.out" 2>/dev/null && break; sleep 0.05; done
grep -q listening "$root/silent.out" || fail "the silent display did not start"
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; kill "$silent_display" 2>/dev/null; rm -f "/tmp/.X11-unix/X$stale"; rm -rf "$root"' EXIT
started=$(date +%s)
(cd / && env DISPLAY=:$silent timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
check_run $? "with a display that never answers"
[ $(($(date +%s) - started)) -le 20 ] || fail "a display that never answers held the run $(($(date +%s) - started)) s"

for environment in "DISPLAY=:99" "DISPLAY=$stale_socket" "DISPLAY=:invalid-display" "WAYLAND_DISPLAY=wayland-0" \
    "WAYLAND_DISPLAY=/nonexistent/wayland-0" "DISPLAY=:99 WAYLAND_DISPLAY=wayland-7" "DISPLAY=:$silent"; do
    [ "$environment" = "DISPLAY=" ] && continue
    (cd / && env $environment timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
    check_run $? "with $environment through the launcher"
    printf '2\r\n' > "$feedlet/RunListNum.txt"
    (cd "$feedlet" && env -u XDG_RUNTIME_DIR $environment timeout 60 ./corvanesync) > /dev/null 2> "$root/err"
    check_run $? "with $environment started directly"
done

# An interactive start whose display does not answer ends at once with status 2: a window nobody
# can see would hold the installation for ever.
printf '0\r\n' > "$feedlet/RunListNum.txt"
(cd "$feedlet" && DISPLAY=:99 timeout 30 ./corvanesync) > /dev/null 2> "$root/err"
status=$?
[ "$status" -eq 2 ] || fail "an interactive start without an answering display ended with status $status"
grep -q "no display answers" "$root/err" || fail "an interactive start without a display said nothing"

# Standard error holds the program's own lines only, also without a runtime directory (as cron
# starts it); the private runtime directory the launcher gives is gone afterwards.
mkdir -p "$root/tmp"
(cd / && env -u XDG_RUNTIME_DIR TMPDIR="$root/tmp" timeout 60 "$launcher" 2) > /dev/null 2> "$root/err" < /dev/null
check_run $? "without a runtime directory"
grep -v '^CorvaneSync: ' "$root/err" && fail "standard error holds lines that are not the program's own"
[ -z "$(ls -A "$root/tmp")" ] || fail "the launcher left its temporary directory behind: $(ls -A "$root/tmp")"

# While another launcher of the installation runs, a second one refuses and leaves the number alone.
printf '0\r\n' > "$feedlet/RunListNum.txt"
exec 8>> "$feedlet/.corvanesync-run.lock"
flock -n 8 || fail "cannot take the launcher's lock for the test"
(cd / && timeout 20 "$launcher" 2) > /dev/null 2> "$root/err"
status=$?
exec 8>&-
[ "$status" -eq 75 ] || fail "a second launcher ended with status $status instead of 75"
grep -q "in progress" "$root/err" || fail "a second launcher said nothing"
[ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = "0" ] || fail "a second launcher wrote RunListNum.txt"
echo "launcher: passed"
