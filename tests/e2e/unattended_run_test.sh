#!/bin/bash
# Installs the built program into a temporary directory, generates a data set, serves it on
# loopback and runs download lists unattended, as a launcher would; then checks that every local
# data file equals the server's full file of that day (the Base copy merged with the update rows),
# after a first run, after one new trading day, and after more new days than the update files hold.
set -u
build_dir=$1
root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/Feedlet/LogFile.txt" ] && tail -50 "$root/Feedlet/LogFile.txt"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
tool=$feedlet/corvanefiles-server
[ -x "$feedlet/corvanesync" ] || fail "the installation has no program"
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

data=$root/service
"$tool" generate "$data" --issues 20 --since 2025 --seed 7 >/dev/null || fail "generate"
standard=$data/corvanefiles/data

export CORVANE_DEMO_USER=e2e CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
"$tool" serve "$data" > "$root/server.out" &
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
    (cd "$feedlet" && timeout 120 ./corvanesync)
    local status=$?
    [ "$status" -eq 124 ] && fail "the unattended run of list $1 did not end"
    [ "${2:-strict}" = strict ] && [ "$status" -ne 0 ] && fail "the unattended run of list $1 ended with status $status"
    [ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = "0" ] || fail "RunListNum.txt not reset after list $1"
}

# The local file equals the server's full file: the merge of the Base copy with the update rows
# gives the service's whole history of that day.
same_as_server() { # local name, server name
    [ -f "$root/CSVFiles/$1" ] || fail "no local file $1"
    cmp -s "$root/CSVFiles/$1" "$standard/$2" || fail "$1 differs from the server's $2"
}
check_list_1() {
    same_as_server Daily/^DJI.csv DJ30Daily-CompositeStats.csv
    same_as_server Weekly/^DJI.csv DJ30Weekly-CompositeStats.csv
    same_as_server Daily/SPY.csv SPYDaily-CompositeStats.csv
    same_as_server Weekly/SPY.csv SPYWeekly-CompositeStats.csv
}

# List 1: Yahoo names, Daily and Weekly only; the Base copies are fetched since there are none.
run_list 1
check_list_1
[ -e "$root/CSVFiles/Monthly/^DJI.csv" ] && fail "list 1 updated a period it does not hold"
cmp -s "$root/Masterfile2.csv" "$standard/Masterfile2.csv" || fail "the master file was not fetched"

# One new trading day: the incremental path (the Base copies overlap the update rows).
"$tool" advance "$data" >/dev/null || fail "advance"
fulls_before=$(grep -c 'CompositeStats.csv 200' "$root/server.out")
run_list 1
check_list_1
fulls_after=$(grep -c 'CompositeStats.csv 200' "$root/server.out")
[ "$fulls_after" -eq "$fulls_before" ] || fail "the incremental run fetched $((fulls_after - fulls_before)) full files"

# List 7: every issue of the master file for all four periods, eSignal names; no quarterly data
# for $XAX, $COMPQ and $NYA.
run_list 7
while IFS=, read -r name symbol; do
    symbol=${symbol%$'\r'}
    [ -n "$symbol" ] || continue
    web=$symbol
    case $symbol in
        '$NYA') web=NYSE ;; '$XAX') web=AMEX ;; '$COMPQ') web=NASDAQ ;; '$SPX') web=SP500 ;;
        '$NDX') web=NAS100 ;; '$INDU') web=DJ30 ;; '$TYX') web=Rates ;; '$'*) web=${symbol#\$} ;;
    esac
    for period in Daily Weekly Monthly Quarterly; do
        if [ "$period" = Quarterly ] && [[ $symbol == '$XAX' || $symbol == '$NYA' || $symbol == '$COMPQ' ]]; then
            [ -e "$root/CSVFiles/Quarterly/$symbol.csv" ] && fail "a quarterly file for $symbol"
            continue
        fi
        same_as_server "$period/$symbol.csv" "$web$period-CompositeStats.csv"
    done
done < "$standard/Masterfile2.csv"

# More new days than the update files hold: the Base copies no longer overlap, the full files are
# fetched again and the local files still end up equal to the server's. The last issue of the
# standard set is left behind by the server and cannot be brought up to date; the others are.
for _ in 1 2 3 4 5 6; do "$tool" advance "$data" --lagging 1 >/dev/null || fail "advance --lagging"; done
fulls_before=$(grep -c 'CompositeStats.csv 200' "$root/server.out")
run_list 1
check_list_1
fulls_after=$(grep -c 'CompositeStats.csv 200' "$root/server.out")
[ "$fulls_after" -gt "$fulls_before" ] || fail "no full file fetched again after the overlap was lost"
lagging=$(tail -1 "$standard/Masterfile2.csv" | cut -d, -f2 | tr -d '\r')
newest=$(grep "^$lagging " "$standard/Update-Daily.csv" | tail -1 | cut -c17-26)
[ -n "$newest" ] || fail "no update rows for the lagging issue $lagging"
run_list 7 lenient
same_as_server 'Daily/$SPX.csv' SP500Daily-CompositeStats.csv
grep -q "^$newest," "$standard/$lagging""Daily-CompositeStats.csv" && fail "the server did not leave $lagging behind"
grep -q "^$newest," "$root/CSVFiles/Daily/$lagging.csv" && fail "$lagging reached a day its full file lacks"

# The settings were written back at the run's start, the password only in its protected form.
grep -q "^Password,sodium1:" "$feedlet/Feedlet.ini" || fail "the password is not stored protected"
grep -q -- "$CORVANE_DEMO_PASSWORD" "$feedlet/Feedlet.ini" && fail "the password is stored in clear text"
grep -q -- "$CORVANE_DEMO_PASSWORD" "$root/server.out" && fail "the server logged the password"
grep -q "^IPAddress,$address" "$feedlet/Feedlet.ini" || fail "the settings were not written back"
[ "$(head -1 "$feedlet/Download1.csv" | tr -d '\r')" = "Yahoo,Yahoo" ] || fail "list 1 lost its vendor"
echo "unattended runs: passed"
