#!/bin/bash
# Desktop notifications of unattended runs: a failed run and a run that could not start notify
# through a private session bus (a small recording service owns org.freedesktop.Notifications), a
# clean run does not; without a reachable bus standard error carries the summary alone.
set -u
build_dir=$1
recorder=$2
root=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; exit 1; }
command -v dbus-daemon > /dev/null || { echo "SKIP: no dbus-daemon"; exit 77; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
launcher=$feedlet/corvanesync-run
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
export XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

# A private session bus and the recording service on it.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$root/bus" --print-address=1 > "$root/bus.address" &
pids+=($!)
for _ in $(seq 100); do [ -s "$root/bus.address" ] && break; sleep 0.05; done
[ -s "$root/bus.address" ] || fail "the private dbus-daemon did not start"
bus=$(head -n 1 "$root/bus.address")
DBUS_SESSION_BUS_ADDRESS=$bus "$recorder" "$root/notifications" > "$root/recorder.out" &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$root/recorder.out" 2>/dev/null && break; sleep 0.05; done
grep -q ready "$root/recorder.out" || fail "the recording service did not start"

export CORVANE_DEMO_USER=notify CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
"$feedlet/corvanefiles-server" generate "$root/service" --issues 16 --since 2025 >/dev/null
"$feedlet/corvanefiles-server" serve "$root/service" > "$root/server.out" &
pids+=($!)
for _ in $(seq 200); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' "$root/server.out")
[ -n "$address" ] || fail "the demo server did not start"
settings() { # user, password
    printf '%s\r\n' "UserName,$1" "Password,$2" "IPAddress,$address" "PathToDataFiles,CSVFiles/" \
      "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" "SystemMessagesYes,False" \
      "SystemMessagesNo,True" > "$feedlet/Feedlet.ini"
}
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,0" "MonthlyInterval,0" "QuarterlyInterval,0" \
  "SPDR S&P 500 ETF (SPY),SPY" > "$feedlet/Download2.csv"
notifications() { [ -f "$root/notifications" ] && wc -l < "$root/notifications" || echo 0; }

settings "$CORVANE_DEMO_USER" "$CORVANE_DEMO_PASSWORD"
(cd / && DBUS_SESSION_BUS_ADDRESS=$bus timeout 60 "$launcher" 2) > /dev/null 2> "$root/err" || fail "the clean run ended with $?"
[ "$(notifications)" -eq 0 ] || fail "a clean run sent a notification"

settings "$CORVANE_DEMO_USER" "not-$CORVANE_DEMO_PASSWORD"
(cd / && DBUS_SESSION_BUS_ADDRESS=$bus timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
[ $? -eq 1 ] || fail "the failed run did not end with status 1"
[ "$(notifications)" -eq 1 ] || fail "the failed run sent $(notifications) notifications"
summary=$(grep "files updated" "$root/err" | tail -n 1)
[ "$(sed -n 1p "$root/notifications")" = "CorvaneSync	CorvaneSync unattended run	$summary" ] ||
    fail "the notification is '$(sed -n 1p "$root/notifications")', not the summary line '$summary'"

settings "" ""
(cd / && DBUS_SESSION_BUS_ADDRESS=$bus timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
[ $? -eq 2 ] || fail "the run without a login did not end with status 2"
[ "$(notifications)" -eq 2 ] || fail "the run that could not start sent no notification"
grep -q "did not start" <(sed -n 2p "$root/notifications") || fail "the second notification is: $(sed -n 2p "$root/notifications")"

# No bus: standard error alone, and nothing but the program's own lines on it.
settings "$CORVANE_DEMO_USER" "not-$CORVANE_DEMO_PASSWORD"
(cd / && env -u XDG_RUNTIME_DIR timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
[ $? -eq 1 ] || fail "the failed run without a bus did not end with status 1"
grep -q "files updated" "$root/err" || fail "the summary is not on standard error without a bus"
grep -v '^CorvaneSync: ' "$root/err" && fail "standard error holds lines that are not the program's own"
(cd / && DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-such-bus" timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
[ $? -eq 1 ] || fail "the failed run with a bus that does not answer did not end with status 1"
grep -v '^CorvaneSync: ' "$root/err" && fail "a bus that does not answer put lines on standard error"
[ "$(notifications)" -eq 2 ] || fail "runs without a bus reached the recording service"
echo "notifications: passed"
