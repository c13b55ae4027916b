#!/bin/bash
# The master file refresh of unattended runs against the demo data server. An answer cut at a line
# end on a closed connection (no length, not chunked) that would take issues from the lists changes
# no list, neither master file copy, and fails the run with the number it would have removed. A
# whole master file that drops an issue, in an installation without Download4.csv and
# Download5.csv, takes it from list 1, and standard error, the run history and the desktop
# notification tell it once each.
# Usage: master_file_test.sh BUILD_DIR [NOTIFICATION_RECORDER]
set -u
build_dir=$1
recorder=${2:-}
root=$(mktemp -d)
server=""
pids=()
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
tool=$feedlet/corvanefiles-server
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

# A private session bus with the recording notification service, when both are at hand.
bus=""
if [ -n "$recorder" ] && command -v dbus-daemon > /dev/null; then
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$root/bus" --print-address=1 > "$root/bus.address" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$root/bus.address" ] && break; sleep 0.05; done
    bus=$(head -n 1 "$root/bus.address")
    [ -n "$bus" ] || fail "the private dbus-daemon did not start"
    DBUS_SESSION_BUS_ADDRESS=$bus "$recorder" "$root/notifications" > "$root/recorder.out" &
    pids+=($!)
    for _ in $(seq 100); do grep -q ready "$root/recorder.out" 2>/dev/null && break; sleep 0.05; done
    grep -q ready "$root/recorder.out" || fail "the recording service did not start"
else
    echo "note: no dbus-daemon or recorder; the notification is not checked"
fi

data=$root/service
"$tool" generate "$data" --issues 16 --since 2025 --seed 3 >/dev/null || fail "generate"
standard=$data/corvanefiles/data
export CORVANE_DEMO_USER=masters CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"

# shellcheck source=demo_server.sh
. "$(dirname "$0")/demo_server.sh"
run_list() { # expected status
    (cd / && DBUS_SESSION_BUS_ADDRESS=$bus timeout 120 "$feedlet/corvanesync-run" 1) > /dev/null 2> "$root/err"
    local status=$?
    [ "$status" -eq "$1" ] || fail "the run ended with status $status instead of $1"
}
notifications() { [ -f "$root/notifications" ] && wc -l < "$root/notifications" || echo 0; }
# The lines of the latest run in the run history.
last_run_lines() {
    local start
    start=$(tail -n 1 "$feedlet/RunHistory.csv" | cut -d, -f1 | tr -d ':')
    tr -d '\r' < "$feedlet/RunHistory/$start.txt"
}

start_server
printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
    "PathToDataFiles,CSVFiles/" "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" \
    "SystemMessagesYes,False" "SystemMessagesNo,True" > "$feedlet/Feedlet.ini"
# List 1 holds the first issue of the master file and its last two; no other list was ever saved.
issues=$(grep -c '' "$standard/Masterfile2.csv")
[ "$issues" -ge 8 ] || fail "the generated master file holds only $issues issues"
{
    printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,0" "MonthlyInterval,0" "QuarterlyInterval,0"
    head -n 1 "$standard/Masterfile2.csv"
    tail -n 2 "$standard/Masterfile2.csv"
} > "$feedlet/Download1.csv"
last_symbol=$(tail -n 1 "$standard/Masterfile2.csv" | tr -d '\r' | sed 's/.*,//')

run_list 0
cmp -s "$root/Masterfile2.csv" "$standard/Masterfile2.csv" || fail "the master file was not fetched"
[ "$(notifications)" -eq 0 ] || fail "a clean run without removals sent a notification"
cp "$feedlet/Download1.csv" "$root/list1.before"
cp "$root/Masterfile2.csv" "$root/master.before"
cp "$root/CSVFiles/Base/Masterfile2.csv" "$root/base.before"

# The master file cut after all but its last two lines, at a line end, by the connection's close.
stop_server
cut=$(head -n $((issues - 2)) "$standard/Masterfile2.csv" | wc -c)
start_server --cut "Masterfile2.csv=$cut"
run_list 1
cmp -s "$feedlet/Download1.csv" "$root/list1.before" || fail "the cut master file changed list 1"
cmp -s "$root/Masterfile2.csv" "$root/master.before" || fail "the cut master file replaced the local one"
cmp -s "$root/CSVFiles/Base/Masterfile2.csv" "$root/base.before" || fail "the cut master file replaced the Base copy"
for k in 2 3 4 5; do [ -e "$feedlet/Download$k.csv" ] && fail "the refused refresh made Download$k.csv"; done
ls "$feedlet" | grep -q '\.previous$' && fail "the refused refresh kept a previous list"
grep -q "would remove 2 issues from the download lists" "$root/err" || fail "standard error does not name the count"
grep "files updated" "$root/err" | tail -n 1 | grep -q "The master file could not be fetched." ||
    fail "the summary does not tell of the master file"
[ -n "$bus" ] && [ "$(notifications)" -ne 1 ] && fail "the failed run sent $(notifications) notifications"

# A whole master file without its last issue: list 1 loses it, and it is told once on each channel.
stop_server
start_server
sed -i '$d' "$standard/Masterfile2.csv"
before=$(notifications)
run_list 0
tr -d '\r' < "$feedlet/Download1.csv" | grep -qxF -- "$(tail -n 1 "$root/list1.before" | tr -d '\r')" &&
    fail "the dropped issue $last_symbol is still in list 1"
[ "$(tr -d '\r' < "$feedlet/Download1.csv" | wc -l)" -eq 7 ] || fail "list 1 lost more than the dropped issue"
cmp -s "$feedlet/Download1.csv.previous" "$root/list1.before" || fail "list 1 as it was is not kept"
removal="Download List 1 - Symbol:  $last_symbol"
[ "$(grep -cF -- "$removal" "$root/err")" -eq 1 ] || fail "standard error names the removal $(grep -cF -- "$removal" "$root/err") times"
grep -v '^CorvaneSync: ' "$root/err" && fail "standard error holds lines that are not the program's own"
[ "$(last_run_lines | grep -cF -- "$removal")" -eq 1 ] || fail "the run history does not hold the removal once"
if [ -n "$bus" ]; then
    [ "$(notifications)" -eq $((before + 1)) ] || fail "the run that removed an issue sent $(($(notifications) - before)) notifications"
    [ "$(tail -n 1 "$root/notifications" | grep -cF -- "$removal")" -eq 1 ] ||
        fail "the notification does not name the removal: $(tail -n 1 "$root/notifications")"
fi
[ -n "$bus" ] && echo "notification: $(tail -n 1 "$root/notifications")"
echo "master file refresh: passed"
