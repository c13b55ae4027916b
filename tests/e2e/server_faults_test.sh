#!/bin/bash
# The installed program against a data service that goes away in the middle of a run, that stops
# answering without going away, or that trickles a body at a few bytes a second: the run completes,
# every other issue is updated, the failed files keep their previous content, and the next run
# brings everything up to date.
# Usage: server_faults_test.sh BUILD_DIR stop|silent|trickle
set -u
build_dir=$1
scenario=$2
root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/run.err" ] && tail -20 "$root/run.err"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
tool=$feedlet/corvanefiles-server
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"
data=$root/service
"$tool" generate "$data" --issues 30 --since 2022 --seed 5 >/dev/null || fail "generate"
standard=$data/corvanefiles/data
export CORVANE_DEMO_USER=faults CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"

# shellcheck source=demo_server.sh
. "$(dirname "$0")/demo_server.sh"

run_list() { # expected status
    printf '1\r\n' > "$feedlet/RunListNum.txt"
    (cd "$feedlet" && timeout 300 ./corvanesync 2> "$root/run.err")
    local status=$?
    [ "$status" -eq "$1" ] || fail "the run ended with status $status instead of $1"
}
web_of() { printf '%s' "$1" | sed 's/^\$//; s/^NYA$/NYSE/; s/^XAX$/AMEX/; s/^COMPQ$/NASDAQ/; s/^SPX$/SP500/; s/^NDX$/NAS100/; s/^INDU$/DJ30/; s/^TYX$/Rates/'; }
symbols() { tr -d '\r' < "$standard/Masterfile2.csv" | sed 's/.*,//'; }
# Every local daily file equals the server's full file of that issue.
up_to_date() {
    for symbol in $(symbols); do
        cmp -s "$root/CSVFiles/Daily/$symbol.csv" "$standard/$(web_of "$symbol")Daily-CompositeStats.csv" || return 1
    done
}

start_server
printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
    "PathToDataFiles,CSVFiles/" "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" \
    "SystemMessagesYes,False" "SystemMessagesNo,True" > "$feedlet/Feedlet.ini"
{
    printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,0" "MonthlyInterval,0" "QuarterlyInterval,0"
    tr -d '\r' < "$standard/Masterfile2.csv" | sed 's/$/\r/'
} > "$feedlet/Download1.csv"
run_list 0
up_to_date || fail "the first run did not bring the files up to date"
cp -a "$root/CSVFiles" "$root/before"
"$tool" advance "$data" >/dev/null || fail "advance"

case $scenario in
stop)
    # The service goes away while the run fetches full files (a request in the middle of the list
    # hangs when it goes); it is back for the next run.
    rm -f "$root"/CSVFiles/Base/*-CompositeStats.csv
    tenth=$(symbols | sed -n 10p)
    stop_server
    start_server --stall "$(web_of "$tenth")Daily-CompositeStats.csv=3"
    ninth=$(symbols | sed -n 9p)
    # The service goes once the ninth issue is done, while the tenth one's request hangs.
    (for _ in $(seq 600); do
         cmp -s "$root/CSVFiles/Daily/$ninth.csv" "$standard/$(web_of "$ninth")Daily-CompositeStats.csv" && break
         sleep 0.05
     done
     sleep 0.3
     kill "$server") &
    killer=$!
    run_list 1
    wait "$killer"
    grep -q "Unable to connect\|Transfer failed\|timed out" "$root/run.err" || fail "no connection failure reported"
    # The issues before the one that hung were updated.
    for symbol in $(symbols | head -9); do
        cmp -s "$root/CSVFiles/Daily/$symbol.csv" "$standard/$(web_of "$symbol")Daily-CompositeStats.csv" ||
            fail "$symbol, fetched before the service went away, was not updated"
    done
    ;;
silent)
    # The service answers the first issue's full file and then nothing at all: every later request
    # is held without an answer, on a connection that stays open. Every issue's full file is
    # fetched, four at once.
    rm -f "$root"/CSVFiles/Base/*-CompositeStats.csv
    first=$(symbols | sed -n 1p)
    stop_server
    start_server --silent-after "$(web_of "$first")Daily-CompositeStats.csv"
    started=$(date +%s)
    run_list 1
    took=$(($(date +%s) - started))
    # The first request without an answer waits its time-out (60 s) and its retry's; every later one
    # a few seconds for the first byte. Waiting the time-out for each would take the better part of
    # an hour.
    [ "$took" -lt 240 ] || fail "the silent service held the run for $took s"
    cmp -s "$root/CSVFiles/Base/$(web_of "$first")Daily-CompositeStats.csv" \
        "$standard/$(web_of "$first")Daily-CompositeStats.csv" || fail "the first issue's full file is not whole"
    cmp -s "$root/CSVFiles/Daily/$first.csv" "$standard/$(web_of "$first")Daily-CompositeStats.csv" ||
        fail "the first issue's data file was not updated"
    # The requests the service answered are in its log; every other issue is a failure of its own,
    # named, and keeps its previous data file.
    failed=0
    for symbol in $(symbols); do
        if grep -qF "/$(web_of "$symbol")Daily-CompositeStats.csv 200 " "$root/server.out"; then
            cmp -s "$root/CSVFiles/Daily/$symbol.csv" "$standard/$(web_of "$symbol")Daily-CompositeStats.csv" ||
                fail "$symbol, answered before the service fell silent, was not updated"
            continue
        fi
        failed=$((failed + 1))
        grep -qF "SingleFileUpdate - $symbol Error Number  35761 - Request timed out" "$root/run.err" ||
            fail "$symbol, not answered, is not named as a time-out"
        cmp -s "$root/CSVFiles/Daily/$symbol.csv" "$root/before/Daily/$symbol.csv" ||
            fail "$symbol, not answered, changed"
    done
    [ "$failed" -ge 8 ] || fail "only $failed issues were not answered"
    grep -q "did not answer in time" "$root/run.err" || fail "the reason is not given"
    tail -1 "$root/run.err" | grep -q " $failed failed" || fail "wrong summary: $(tail -1 "$root/run.err")"
    ;;
trickle)
    # One full file at a few bytes a second: the retrieval gives up after a minute below 1 KB/s.
    stop_server
    rm -f "$root/CSVFiles/Base/SPYDaily-CompositeStats.csv"
    start_server --trickle SPYDaily-CompositeStats.csv=5
    started=$(date +%s)
    run_list 1
    took=$(($(date +%s) - started))
    [ "$took" -lt 200 ] || fail "the trickled body held the run for $took s"
    grep -q "SPY" "$root/run.err" || fail "the trickled file's failure was not reported"
    tail -1 "$root/run.err" | grep -q " 1 failed" || fail "wrong summary: $(tail -1 "$root/run.err")"
    cmp -s "$root/CSVFiles/Daily/SPY.csv" "$root/before/Daily/SPY.csv" || fail "the trickled issue's data file changed"
    # Every other issue was updated.
    cmp -s "$root/CSVFiles/Daily/QQQ.csv" "$standard/QQQDaily-CompositeStats.csv" || fail "QQQ was not updated"
    ;;
*) fail "unknown scenario $scenario" ;;
esac

# Every local file is whole: the previous one, or the server's new one.
for symbol in $(symbols); do
    file=$root/CSVFiles/Daily/$symbol.csv
    cmp -s "$file" "$root/before/Daily/$symbol.csv" || cmp -s "$file" "$standard/$(web_of "$symbol")Daily-CompositeStats.csv" ||
        fail "$symbol.csv is neither its previous nor its new content"
done
stop_server
start_server
run_list 0
up_to_date || fail "the next run did not bring every file up to date"
echo "server faults ($scenario): passed"
