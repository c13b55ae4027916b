#!/bin/bash
# The installed program killed with SIGKILL at moments spread over a run with every derived file
# switched on: afterwards every file it keeps (data files, Base copies, list files, settings, the
# local master file, derived files, MetaStock directories) holds exactly its previous or its new
# content, and the next run removes the leftover temporary files and completes normally.
set -u
build_dir=$1
kills=${CRASH_KILLS:-20}
root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; [ -n "${KEEP_E2E:-}" ] || rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

install=$root/install
cmake --install "$build_dir" --prefix "$install" >/dev/null || fail "cmake --install"
tool=$install/Feedlet/corvanefiles-server
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

data=$root/service
"$tool" generate "$data" --issues 16 --since 2023 --seed 11 >/dev/null || fail "generate"
export CORVANE_DEMO_USER=crash CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
"$tool" serve "$data" > "$root/server.out" &
server=$!
for _ in $(seq 200); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' "$root/server.out")
[ -n "$address" ] || fail "the demo server did not start"

# A user list of every issue, all four periods, every derived file switched on.
feedlet=$install/Feedlet
mkdir -p "$install/CSVFiles" "$install/MetaStock"/{Daily,Weekly,Monthly,Quarterly}
stats="UpTrends Advances Declines Unchanged Traded UpVolume TotalVolume NewHighs NewLows Above200ma Below4ma"
{
    printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
        "PathToDataFiles,CSVFiles/" "PathToMSPxFiles,MetaStock/" "DownloadCompleteMessageYes,False" \
        "DownloadCompleteMessageNo,True" "SystemMessagesYes,False" "SystemMessagesNo,True" \
        "PeriodStatFilename,True" "DateFormatYYYYMMDD,True" "AutoCreateOneStatFiles, 1" "RunWithList1, 1" \
        "MakeMetaStockPxFiles, 1" "OHLCVV, 1" "EqWtOHLCVV, 1" "UserDefFile1, 1" "Stat1File1,Advances" \
        "Stat2File1,Declines" "Stat3File1,NewHighs" "Stat4File1,NewLows" "Stat5File1,UpVolume" "Stat6File1,DownVolume"
    for s in $stats; do printf '%s\r\n' "$s, 1"; done
} > "$feedlet/Feedlet.ini"
{
    printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" "QuarterlyInterval,1"
    tr -d '\r' < "$data/corvanefiles/data/Masterfile2.csv" | sed 's/$/\r/'
} > "$feedlet/Download1.csv"
for k in 2 3 4 5; do
    printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,0" "MonthlyInterval,0" "QuarterlyInterval,0" \
        > "$feedlet/Download$k.csv"
done

# Runs list 1 in the installation DIR to its end; prints the seconds it took.
run_to_end() {
    printf '1\r\n' > "$1/Feedlet/RunListNum.txt"
    local start end status
    start=$(date +%s.%N)
    (cd "$1/Feedlet" && timeout 300 ./corvanesync 2> "$root/run.err")
    status=$?
    end=$(date +%s.%N)
    [ "$status" -eq 0 ] || { cat "$root/run.err"; fail "a run to its end in $1 ended with status $status"; }
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# Waits until no program of the installation DIR runs any more: a converter batch that the killed
# program started goes on, holding the installation's lock until it ends.
wait_for_children() {
    for _ in $(seq 1200); do
        flock -n "$1/Feedlet/corvanesync.lock" true 2>/dev/null && return 0
        sleep 0.05
    done
    fail "programs of $1 still run a minute after the kill"
}

# The files a run writes and keeps, with their content: the settings file's password line is
# sealed anew at every save, so it is compared as "sealed" only. The log and the run history record
# the runs themselves. A master file fetched but not yet accepted (*.fetched.csv) is no kept file:
# the next refresh replaces it.
kept_files() { # dir
    (cd "$1" && find . -type f ! -name 'LogFile.txt' ! -name 'RunListNum.txt' ! -name 'corvanesync.lock' \
        ! -name 'RunHistory.csv' ! -path './Feedlet/RunHistory/*' ! -name 'Masterfile*.fetched.csv' \
        ! -name '*.tmp-??????' ! -name '.pxfiles-*' ! -path './Feedlet/Docs/*' ! -name 'Temp.csv' \
        ! -name '*.bat' ! -name 'Complete.txt' | sort)
}
# "hash file" for every kept file of DIR, sorted by file.
manifest() { # dir
    (cd "$1" && kept_files . | xargs -d '\n' md5sum | grep -v ' ./Feedlet/Feedlet.ini$'
     echo "$(sed 's/^Password,sodium1:.*/Password,sealed/' Feedlet/Feedlet.ini | md5sum | cut -d' ' -f1)  ./Feedlet/Feedlet.ini") |
        sort -k2
}

# The previous state: one complete run on the data set as it is.
run_to_end "$install" >/dev/null
previous=$root/previous
cp -a "$install" "$previous"

# The new state: six new trading days (the daily files then take the full-file path, a week closes),
# two issues' full files left behind, and a complete run from the previous state.
for _ in 1 2 3 4 5; do "$tool" advance "$data" >/dev/null || fail "advance"; done
"$tool" advance "$data" --lagging 2 >/dev/null || fail "advance"
next=$root/next
cp -a "$previous" "$next"
duration=$(run_to_end "$next")
echo "a whole run takes $duration s"
manifest "$previous" > "$root/previous.md5"
manifest "$next" > "$root/next.md5"

# Kills at moments spread over the run, each from the previous state.
for i in $(seq 1 "$kills"); do
    work=$root/work
    rm -rf "$work"
    cp -a "$previous" "$work"
    delay=$(awk -v d="$duration" -v i="$i" -v n="$kills" 'BEGIN { printf "%.3f", d * i / (n + 1) }')
    printf '1\r\n' > "$work/Feedlet/RunListNum.txt"
    (cd "$work/Feedlet" && exec ./corvanesync 2>/dev/null) &
    program=$!
    sleep "$delay"
    kill -9 "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    wait_for_children "$work"
    # Every kept file is whole: its previous content or its new one; none of them is gone.
    manifest "$work" > "$root/now"
    awk -v kill="$i" -v delay="$delay" '
        FILENAME == ARGV[1] { old[$2] = $1; next }
        FILENAME == ARGV[2] { new[$2] = $1; next }
        { seen[$2] = 1; if ($1 != old[$2] && $1 != new[$2]) { print "kill " kill " after " delay "s: " $2 " is neither its previous nor its new content"; bad = 1 }
          if ($1 == new[$2] && $1 != old[$2]) ++renewed }
        END { for (f in old) if (!(f in seen)) { print "kill " kill " after " delay "s: " f " is gone"; bad = 1 }
              if (!bad) print "kill " kill " after " delay "s: " renewed + 0 " of " NR - length(old) - length(new) " files already new"
              exit bad }
    ' "$root/previous.md5" "$root/next.md5" "$root/now" || fail "kill $i left a damaged file"
    # The next run completes and leaves no temporary file behind, with the files of a run without a kill.
    run_to_end "$work" >/dev/null
    leftovers=$(find "$work" \( -name '*.tmp-??????' -o -name '.pxfiles-*' -o -name 'Masterfile*.fetched.csv' \) | head -3)
    [ -z "$leftovers" ] || fail "kill $i: temporary files left after the next run: $leftovers"
    manifest "$work" | diff - "$root/next.md5" >/dev/null || fail "kill $i: the next run left other files than a run without a kill"
done
echo "crash test: $kills kills passed"
