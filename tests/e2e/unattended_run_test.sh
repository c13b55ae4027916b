#!/bin/bash
# Installs the built program into a temporary directory, starts the demo data server on loopback
# and runs download lists unattended, as a launcher would; then checks the files the runs leave.
set -u
build_dir=$1
root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/Feedlet/LogFile.txt" ] && cat "$root/Feedlet/LogFile.txt"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
[ -x "$feedlet/corvanesync" ] || fail "the installation has no program"
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

export CORVANE_DEMO_USER=e2e CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
"$feedlet/corvanefiles-server" > "$root/server.out" &
server=$!
for _ in $(seq 200); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' "$root/server.out")
[ -n "$address" ] || fail "the demo server did not start"

printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
  "PathToDataFiles,CSVFiles/" "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" \
  "SystemMessagesYes,False" "SystemMessagesNo,True" > "$feedlet/Feedlet.ini"
printf '%s\r\n' "Yahoo,Yahoo" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,0" "QuarterlyInterval,0" \
  "Dow Jones Industrial Average (INDU),\$INDU" "SPDR S&P 500 ETF (SPY),SPY" > "$feedlet/Download1.csv"
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" \
  "QuarterlyInterval,1" > "$feedlet/Download7.csv"

run_list() {
    printf '%s\r\n' "$1" > "$feedlet/RunListNum.txt"
    (cd "$feedlet" && timeout 60 ./corvanesync)
    local status=$?
    [ "$status" -eq 0 ] || fail "the unattended run of list $1 ended with status $status"
    [ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = "0" ] || fail "RunListNum.txt not reset after list $1"
}

# List 1: Yahoo names, Daily and Weekly only. The demo files hold 40 rows after the merge.
run_list 1
for f in Daily/^DJI.csv Daily/SPY.csv Weekly/^DJI.csv Weekly/SPY.csv; do
    [ -f "$root/CSVFiles/$f" ] || fail "list 1 left no $f"
    [ "$(wc -l < "$root/CSVFiles/$f")" -eq 41 ] || fail "$f holds $(wc -l < "$root/CSVFiles/$f") lines, not 41"
done
[ -e "$root/CSVFiles/Monthly/^DJI.csv" ] && fail "list 1 updated a period it does not hold"
[ -f "$root/Masterfile2.csv" ] || fail "the master file was not fetched"

# List 7: every issue of the master file for all four periods, eSignal names; no quarterly data
# for $COMPQ and $NYA.
run_list 7
for period in Daily Weekly Monthly Quarterly; do
    for symbol in '$INDU' '$SPX' SPY QQQ; do
        [ -f "$root/CSVFiles/$period/$symbol.csv" ] || fail "list 7 left no $period/$symbol.csv"
    done
done
[ -e "$root/CSVFiles/Quarterly/\$NYA.csv" ] && fail "a quarterly file for \$NYA"
[ -f "$root/CSVFiles/Daily/\$NYA.csv" ] || fail "no daily file for \$NYA"

# The settings were written back at the run's start, the password only in its protected form.
grep -q "^Password,sodium1:" "$feedlet/Feedlet.ini" || fail "the password is not stored protected"
grep -q -- "$CORVANE_DEMO_PASSWORD" "$feedlet/Feedlet.ini" && fail "the password is stored in clear text"
grep -q "^IPAddress,$address" "$feedlet/Feedlet.ini" || fail "the settings were not written back"
[ "$(head -1 "$feedlet/Download1.csv" | tr -d '\r')" = "Yahoo,Yahoo" ] || fail "list 1 lost its vendor"
echo "unattended runs: passed"
