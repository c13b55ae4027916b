#!/bin/bash
# The installed program started as a scheduler starts it, without a display: a failing run ends with
# its failures and a summary on standard error and a non-zero status, a second program on the same
# installation is refused, and no message box waits for an answer nobody can give.
set -u
build_dir=$1
root=$(mktemp -d)
server=""
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"
export CORVANE_DEMO_USER=e2e CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
[ -d "$root/service" ] || "$feedlet/corvanefiles-server" generate "$root/service" --issues 16 --since 2025 >/dev/null
"$feedlet/corvanefiles-server" serve "$root/service" > "$root/server.out" &
server=$!
for _ in $(seq 200); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' "$root/server.out")
[ -n "$address" ] || fail "the demo server did not start"

settings() {
    printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$1" "IPAddress,$address" "PathToDataFiles,CSVFiles/" \
        "DownloadCompleteMessageYes,True" "DownloadCompleteMessageNo,False" "SystemMessagesYes,True" \
        "SystemMessagesNo,False" > "$feedlet/Feedlet.ini"
}
run_list() {
    printf '%s\r\n' "$1" > "$feedlet/RunListNum.txt"
    (cd "$feedlet" && timeout 60 ./corvanesync) 2> "$root/err"
}
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,0" "MonthlyInterval,0" "QuarterlyInterval,0" \
    "SPDR S&P 500 ETF (SPY),SPY" > "$feedlet/Download1.csv"

# A good run: status 0, the completion pop-up's text on standard error instead of a box, and the summary.
settings "$CORVANE_DEMO_PASSWORD"
run_list 1
status=$?
[ "$status" -eq 0 ] || fail "a good run ended with status $status"
grep -q "^CorvaneSync: Download Complete: " "$root/err" || fail "the completion pop-up did not reach standard error"
tail -1 "$root/err" | grep -q "^CorvaneSync: Download List 1 (Daily): 1 file updated, 0 failed, elapsed time " ||
    fail "no summary line: $(tail -1 "$root/err")"
[ -f "$root/CSVFiles/Daily/SPY.csv" ] || fail "the good run left no data file"
cp "$root/CSVFiles/Daily/SPY.csv" "$root/spy.before"

# A wrong password: every request fails; the local file stays whole and the status says so.
settings "wrong-$CORVANE_DEMO_PASSWORD"
run_list 1
status=$?
[ "$status" -eq 1 ] || fail "a run whose files all failed ended with status $status"
grep -q "HTTP status 401" "$root/err" || fail "the failures did not reach standard error"
tail -1 "$root/err" | grep -q ": 0 files updated, [1-9][0-9]* failed" || fail "wrong summary: $(tail -1 "$root/err")"
cmp -s "$root/CSVFiles/Daily/SPY.csv" "$root/spy.before" || fail "a failed run changed the local data file"

# A damaged list file: its box goes to standard error; the program does not wait for an answer.
settings "$CORVANE_DEMO_PASSWORD"
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,2" > "$feedlet/Download3.csv"
run_list 3
status=$?
[ "$status" -eq 124 ] && fail "the damaged list's box waited for an answer"
[ "$status" -ne 0 ] || fail "a run of a damaged list ended with status 0"
grep -q "missing or damaged" "$root/err" || fail "the damaged list's message did not reach standard error"
[ -f "$feedlet/Download3.csv.damaged" ] || fail "the damaged list file was not kept"

# One program per installation: while one runs, a second unattended start is refused and leaves
# RunListNum.txt for the next start.
printf '0\r\n' > "$feedlet/RunListNum.txt"
(cd "$feedlet" && exec ./corvanesync) 2>/dev/null &
holder=$!
sleep 1
kill -0 "$holder" 2>/dev/null || fail "the first program ended by itself"
printf '1\r\n' > "$feedlet/RunListNum.txt"
(cd "$feedlet" && timeout 20 ./corvanesync) 2> "$root/err"
status=$?
[ "$status" -eq 3 ] || fail "a second program on the installation ended with status $status"
grep -q "another CorvaneSync program is running" "$root/err" || fail "the refusal was not on standard error"
[ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = "1" ] || fail "the refused start changed RunListNum.txt"
kill "$holder"
wait "$holder" 2>/dev/null
holder=""
run_list 1
[ $? -eq 0 ] || fail "the run after the first program ended did not succeed"
echo "robust starts: passed"
