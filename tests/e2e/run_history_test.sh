#!/bin/bash
# The run history of unattended runs through the launcher: one record in RunHistory.csv for a clean
# run, a failed run, a run that could not start and a refused run, each with its lines kept in
# RunHistory/; the next interactive start tells of the failed one; the request a refused launcher
# leaves; and a completion box that stays open never keeps the next run out (under Xvfb).
set -u
build_dir=$1
root=$(mktemp -d)
server=""
pids=()
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; [ -f "$history" ] && cat "$history"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
launcher=$feedlet/corvanesync-run
history=$feedlet/RunHistory.csv
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

export CORVANE_DEMO_USER=history CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
"$feedlet/corvanefiles-server" generate "$root/service" --issues 16 --since 2025 >/dev/null
"$feedlet/corvanefiles-server" serve "$root/service" > "$root/server.out" &
server=$!
for _ in $(seq 200); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' "$root/server.out")
[ -n "$address" ] || fail "the demo server did not start"
settings() { # user, password, completion box
    printf '%s\r\n' "UserName,$1" "Password,$2" "IPAddress,$address" "PathToDataFiles,CSVFiles/" \
      "DownloadCompleteMessageYes,$3" "DownloadCompleteMessageNo,$([ "$3" = True ] && echo False || echo True)" \
      "SystemMessagesYes,False" "SystemMessagesNo,True" > "$feedlet/Feedlet.ini"
}
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,0" "QuarterlyInterval,0" \
  "SPDR S&P 500 ETF (SPY),SPY" "Dow Jones Industrial Average (INDU),\$INDU" > "$feedlet/Download2.csv"

records() { tail -n +2 "$history" | wc -l; }
last_record() { tail -n 1 "$history" | tr -d '\r'; }
# The record's fields: List, ListName, Periods, Updated, Failed (a pattern), Status; the start is ISO
# 8601 with offset.
check_record() { # expected list,name,periods,updated,failed then status
    local record start rest
    record=$(last_record)
    start=${record%%,*}
    [[ $start =~ ^20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9][+-][0-2][0-9]:[0-5][0-9]$ ]] ||
        fail "the record's start is not ISO 8601 local time with its offset: $record"
    rest=${record#*,}
    # shellcheck disable=SC2254
    case $rest in
    $1,*,$2) ;;
    *) fail "the record is '$record', expected '$1,<seconds>,$2'" ;;
    esac
    lines="$feedlet/RunHistory/$(echo "$start" | tr -d ':').txt"
    [ -f "$lines" ] || fail "no lines kept for the run of $start ($(ls "$feedlet/RunHistory"))"
}

# A clean run.
settings "$CORVANE_DEMO_USER" "$CORVANE_DEMO_PASSWORD" False
(cd / && timeout 60 "$launcher" 2) > /dev/null 2> "$root/err" || fail "the clean run ended with status $?"
[ "$(head -n 1 "$history" | tr -d '\r')" = "Start,List,ListName,Periods,Updated,Failed,ElapsedSeconds,Status" ] ||
    fail "the history's heading is wrong"
[ "$(records)" -eq 1 ] || fail "the clean run left $(records) records"
check_record "2,Download List 2,Daily Weekly,4,0" 0
grep -q "4 files updated, 0 failed" "$lines" || fail "the clean run's summary line was not kept"
[ -e "$feedlet/RunHistory/UntoldFailure.start" ] && fail "a clean run was kept as a failure to tell"

# A failed run: a wrong password.
settings "$CORVANE_DEMO_USER" "not-$CORVANE_DEMO_PASSWORD" False
(cd / && timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
status=$?
[ "$status" -eq 1 ] || fail "the failed run ended with status $status"
[ "$(records)" -eq 2 ] || fail "the failed run left no record"
check_record "2,Download List 2,Daily Weekly,0,[1-9]*" 1
[ "$(wc -l < "$lines")" -ge 5 ] || fail "the failed run's failure lines were not kept: $(cat "$lines")"
[ -s "$feedlet/RunHistory/UntoldFailure.start" ] || fail "the failed run was not kept to tell"

# The next interactive start tells of it (without a display its box goes to standard error), once.
(cd "$feedlet" && QT_QPA_PLATFORM=offscreen exec ./corvanesync > /dev/null 2> "$root/interactive") &
pids+=($!)
for _ in $(seq 100); do grep -q "Unattended Run" "$root/interactive" && break; sleep 0.1; done
kill "${pids[-1]}" 2>/dev/null; wait "${pids[-1]}" 2>/dev/null
grep -q "CorvaneSync: Unattended Run: The latest unattended run.*0 files updated, [0-9]* failed" "$root/interactive" ||
    fail "the interactive start did not tell of the failed run: $(cat "$root/interactive")"
[ -e "$feedlet/RunHistory/UntoldFailure.start" ] && fail "the failure is told again at the next start"

# A run that could not start: no user name.
settings "" "" False
(cd / && timeout 60 "$launcher" 2) > /dev/null 2> "$root/err"
status=$?
[ "$status" -eq 2 ] || fail "the run without a login ended with status $status"
check_record "2,Download List 2,Daily Weekly,0,0" 2
grep -q "did not start" "$lines" || fail "the run that could not start kept no summary"

# A refused run: another program holds the installation, as an open window does.
settings "$CORVANE_DEMO_USER" "$CORVANE_DEMO_PASSWORD" False
exec 8>> "$feedlet/corvanesync.lock"
flock -n 8 || fail "cannot take the installation's lock for the test"
(cd / && timeout 60 "$launcher" 5) > /dev/null 2> "$root/err"
status=$?
exec 8>&-
[ "$status" -eq 3 ] || fail "the refused run ended with status $status"
check_record "5,Download List 5,,0,0" 3
grep -q "list 5 was not run" "$lines" || fail "the refusal was not kept"
[ "$(head -n 1 "$feedlet/RunRequest.txt" | tr -d '\r')" = "5" ] || fail "the refused launcher left no request"
[ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = "0" ] || fail "the refused number stayed in RunListNum.txt"
rm -f "$feedlet/RunRequest.txt"
[ "$(records)" -eq 4 ] || fail "the history holds $(records) records instead of 4"

# The history keeps its last 1,000 records, the lines of the last 50 runs.
{
    head -n 1 "$history"
    for i in $(seq 1200); do printf '2020-01-01T00:00:00+00:00,1,Download List 1,Daily,%d,0,1.0,0\r\n' "$i"; done
} > "$root/long.csv"
mv "$root/long.csv" "$history"
for i in $(seq 60); do printf 'x\r\n' > "$feedlet/RunHistory/2020-01-01T0000$(printf %02d "$i")+0000.txt"; done
(cd / && timeout 60 "$launcher" 2) > /dev/null 2> "$root/err" || fail "the run after a long history ended with status $?"
[ "$(records)" -eq 1000 ] || fail "the history holds $(records) records instead of 1000"
[ "$(sed -n 2p "$history" | cut -d, -f5)" = 202 ] || fail "the oldest records were not the ones dropped"
[ "$(ls "$feedlet/RunHistory"/*.txt | wc -l)" -eq 50 ] || fail "RunHistory holds $(ls "$feedlet/RunHistory" | wc -l) files"
check_record "2,Download List 2,Daily Weekly,4,0" 0

# A completion box left open (a display present) never keeps the next run out.
if command -v Xvfb > /dev/null && command -v xdotool > /dev/null; then
    # A display number the server finds free itself, so that another test run's display (or a
    # stale lock of one) is never taken for this one.
    Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9> "$root/display" > /dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
    [ -s "$root/display" ] || fail "Xvfb did not start"
    display=:$(tr -d '\n' < "$root/display")
    settings "$CORVANE_DEMO_USER" "$CORVANE_DEMO_PASSWORD" True
    (cd / && DISPLAY=$display timeout 120 "$launcher" 2) > /dev/null 2> "$root/err-first" &
    first=$!
    pids+=($first)
    box=""
    for _ in $(seq 300); do
        box=$(DISPLAY=$display xdotool search --name "CorvaneSync Download Complete" 2>/dev/null | head -n 1)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "the completion box was not shown: $(cat "$root/err-first")"
    # The launcher ends with the run's status while the box stays for its user, so that no
    # scheduler's job waits for the box either.
    for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$first" 2>/dev/null && fail "the launcher waited for the completion box"
    first_status=0
    wait "$first" || first_status=$?
    [ "$first_status" -eq 0 ] || fail "the first run ended with status $first_status: $(cat "$root/err-first")"
    DISPLAY=$display xdotool search --name "CorvaneSync Download Complete" > /dev/null ||
        fail "the completion box went with the launcher"
    (cd / && DISPLAY=$display QT_QPA_PLATFORM=offscreen timeout 60 "$launcher" 1) > /dev/null 2> "$root/err"
    status=$?
    [ "$status" -eq 3 ] && fail "the second run was refused while the first one's box was open"
    # List 1 has no file: the run could not start (status 2), but it ran beside the open box.
    [ "$status" -eq 2 ] || fail "the second run ended with status $status"
    check_record "1,Download List 1,,0,0" 2
    DISPLAY=$display xdotool windowkill "$box" 2>/dev/null
fi
echo "run history: passed"
