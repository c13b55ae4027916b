#!/bin/bash
# The Windows program under wine against the Linux demo data service on 127.0.0.1: an unattended run
# of list 7 (every issue, all four periods, the statistic files, a kind of price files and their
# MetaStock conversion switched on) through corvanesync-run.exe writes the same files, byte for
# byte, as the Linux program's run of the same data set; killed at moments spread over the
# downloads of the next run and over its conversions, it leaves every file it keeps whole, and the
# run after the kill completes with the files of a run without one.
# Usage: e2e_run_test.sh WINDOWS_DIST_DIR LINUX_BUILD_DIR   (WINDOWS_DIST_DIR holds
# CorvaneSync-VERSION-win64/, as scripts/windows-build.sh lays it out)
set -u
dist=$(cd "${1:?usage: e2e_run_test.sh WINDOWS_DIST_DIR LINUX_BUILD_DIR}" && pwd) || exit 1
linux_build=$(cd "${2:?usage: e2e_run_test.sh WINDOWS_DIST_DIR LINUX_BUILD_DIR}" && pwd) || exit 1
kills=${WINDOWS_KILLS:-4}                     # spread over the downloads and price files
converter_kills=${WINDOWS_CONVERTER_KILLS:-2} # spread over the MetaStock conversions
root=$(mktemp -d)
server=""
# shellcheck source=../../scripts/wine-prefix.sh
source "$(dirname "$0")/../../scripts/wine-prefix.sh"
export WINEPREFIX=$root/wineprefix
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wineserver -k 2>/dev/null
    [ -n "${KEEP_E2E:-}" ] || rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && tail -20 "$root/err"; exit 1; }

portable=$(find "$dist" -maxdepth 1 -type d -name 'CorvaneSync-*-win64' | sort | tail -1)
[ -n "$portable" ] && [ -f "$portable/Feedlet/corvanesync-run.exe" ] || fail "no CorvaneSync-VERSION-win64/ in $dist"

linux=$root/linux
cmake --install "$linux_build" --prefix "$linux" >/dev/null || fail "cmake --install $linux_build"
tool=$linux/Feedlet/corvanefiles-server
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime"

data=$root/service
"$tool" generate "$data" --issues 10 --since 2021 --seed 13 >/dev/null || fail "generate"
export CORVANE_DEMO_USER=windows CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
# shellcheck source=../e2e/demo_server.sh
. "$(dirname "$0")/../e2e/demo_server.sh"
start_server

# The same settings and list 7 in both installations; the data directory is the default one beside
# Feedlet/ on both systems, the MetaStock directory MetaStock/ beside it. One kind of price files,
# the third user-defined one (computed statistics, whose numbers have many digits), converted into
# MetaStock/PxFile3/PERIOD, where each run updates its securities in place. (Every converter line
# is a program start, which takes wine a fifth to a third of a second: each further kind would make
# every Windows run about fifteen seconds longer.)
periods="Daily Weekly Monthly Quarterly"
settings() { # installation
    mkdir -p "$1/Feedlet"
    stats="UpTrends Advances Declines Unchanged Traded UpVolume TotalVolume NewHighs NewLows Above200ma Below4ma"
    {
        printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
            "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" "SystemMessagesYes,False" \
            "SystemMessagesNo,True" "PeriodStatFilename,True" "DateFormatYYYYMMDD,True" "AutoCreateOneStatFiles, 1" \
            "PathToMSPxFiles,MetaStock" "MakeMetaStockPxFiles, 1" "DoNotMakeMetaStockFormat, 0" \
            "Stat1File3,Above200ma" "Stat2File3,UpVolume" "Stat3File3,EqWtClose" "Stat4File3,PercentAbove200ma" \
            "Stat5File3,Pivot" "Stat6File3,UpperTrendChannel" "UserDefFile3, 1"
        for s in $stats; do printf '%s\r\n' "$s, 1"; done
    } > "$1/Feedlet/Feedlet.ini"
    for period in $periods; do mkdir -p "$1/MetaStock/$period"; done
    printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" \
        "QuarterlyInterval,1" > "$1/Feedlet/Download7.csv"
}
windows=$root/windows
cp -a "$portable" "$windows"
settings "$linux"
settings "$windows"

run_linux() {
    (cd / && timeout 300 "$linux/Feedlet/corvanesync-run" 7) > /dev/null 2> "$root/err" ||
        fail "the Linux run of list 7 ended with status $?"
}
run_windows() { # installation; prints the seconds the run took
    local start status
    start=$(date +%s.%N)
    (cd / && timeout 600 wine "$(winepath -w "$1/Feedlet/corvanesync-run.exe" 2>/dev/null)" 7) > /dev/null 2> "$root/err"
    status=$?
    [ "$status" -eq 0 ] || fail "the Windows run of list 7 in $1 ended with status $status"
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}

# The files a run writes and keeps, with their content. The settings file seals the password anew
# at every save (and differently on each system), the log and the run history record the runs
# themselves, and the program's own files are not the run's (the converter batches and their end
# marker among them). Temporary files of the program (*.tmp-XXXXXX) and of the converter
# (.pxfiles-*) are no kept files: a run leaves none of them behind (leftovers).
manifest() { # installation
    (cd "$1" && find . -type f ! -path './Feedlet/*' ! -path './share/*' ! -name '*.tmp-??????' ! -name '.pxfiles-*' \
        ! -name 'Masterfile*.fetched.csv' -exec md5sum {} + | sort -k 2)
}
leftovers() { # installation
    find "$1" \( -name '*.tmp-??????' -o -name '.pxfiles-*' -o -name 'Masterfile*.fetched.csv' \) | head -3
}
# The converter lines of the price files, one "price-file<TAB>MetaStock-directory" line each, in the
# order the batch runs them.
converter_lines() { # installation
    local line
    while IFS= read -r line; do
        line=${line%$'\r'}
        [ "$line" = "Call Complete.exe" ] && continue
        [[ "$line" =~ ^PxFiles\ -f\ \"([^\"]+)\"\ -r\ fileReplace\ -o\ \"([^\"]+)\"$ ]] ||
            fail "MakeFile3PxFiles.bat holds the line '$line'"
        printf '%s\t%s\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    done < "$1/Feedlet/MakeFile3PxFiles.bat"
}

wine_prefix "$WINEPREFIX" || fail "no wine prefix $WINEPREFIX"
run_linux
run_windows "$windows" >/dev/null
manifest "$linux" > "$root/linux.md5"
manifest "$windows" > "$root/windows.md5"
grep -q ' ./CSVFiles/Quarterly/' "$root/linux.md5" || fail "the Linux run wrote no quarterly data file"
grep -q ' ./CSVFiles/PxFile3/Quarterly/' "$root/linux.md5" || fail "the Linux run wrote no quarterly price file"
for period in $periods; do
    for file in MASTER EMASTER F1.DAT; do
        grep -q " ./MetaStock/PxFile3/$period/$file\$" "$root/linux.md5" ||
            fail "the Linux run wrote no MetaStock/PxFile3/$period/$file"
    done
done
[ -z "$(leftovers "$linux")$(leftovers "$windows")" ] || fail "temporary files left after the runs: $(leftovers "$windows")"
diff "$root/linux.md5" "$root/windows.md5" || fail "the Windows run wrote other files than the Linux run"
echo "list 7: $(wc -l < "$root/linux.md5") files byte-identical on both systems," \
    "$(grep -c ' ./MetaStock/' "$root/linux.md5") of them MetaStock files"

# The next state: new trading days on the service, one complete run on each system from the state
# both runs left. The Windows run is watched for the moment the program takes the list number the
# launcher wrote (the kills below start the program itself), and for the moment its conversions
# start: the batch file (emptied at the start of the run) gets its last line, the call of the end
# marker program.
conversions_started() { # installation
    [ "$(tail -c 19 "$1/Feedlet/MakeFile3PxFiles.bat" 2>/dev/null)" = $'Call Complete.exe\r' ]
}
run_list_number() { # installation
    tr -d '\r\n' < "$1/Feedlet/RunListNum.txt" 2>/dev/null
}
previous=$root/previous
cp -a "$windows" "$previous"
rm -f "$previous/Feedlet/"Make*PxFiles.bat
for _ in 1 2 3; do "$tool" advance "$data" >/dev/null || fail "advance"; done
run_linux
next=$root/next
cp -a "$previous" "$next"
(
    until [ "$(run_list_number "$next")" = 7 ]; do sleep 0.01; done
    until [ "$(run_list_number "$next")" = 0 ]; do sleep 0.01; done
    date +%s.%N > "$root/taken"
    until conversions_started "$next"; do sleep 0.02; done
    date +%s.%N > "$root/converting"
) &
watcher=$!
duration=$(run_windows "$next")
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
[ -s "$root/converting" ] || fail "the Windows run after new trading days ran no conversion"
converting=$(awk -v a="$(cat "$root/taken")" -v b="$(cat "$root/converting")" 'BEGIN { printf "%.3f", b - a }')
manifest "$previous" > "$root/previous.md5"
manifest "$next" > "$root/next.md5"
# The conversions that change a file come first (the new trading days change the daily files
# only): the time from the start of the conversions to the last change of a MetaStock file.
mapfile -t changed < <(awk 'FILENAME == ARGV[1] { old[$2] = $1; next }
    $2 ~ /^\.\/MetaStock\// && $1 != old[$2] { print $2 }' "$root/previous.md5" "$root/next.md5")
[ "${#changed[@]}" -gt 0 ] || fail "the Windows run after new trading days changed no MetaStock file"
changing=$(cd "$next" && stat -c %.9Y "${changed[@]}" | sort -n | tail -1)
changing=$(awk -v a="$(cat "$root/converting")" -v b="$changing" 'BEGIN { printf "%.3f", b - a }')
echo "a whole Windows run takes $duration s; its conversions start $converting s after the program took the list number" \
    "and change MetaStock files for $changing s"
[ -z "$(leftovers "$next")" ] || fail "temporary files left after the run: $(leftovers "$next")"
manifest "$linux" | diff - "$root/next.md5" || fail "the Windows run after new trading days differs from the Linux one"

# The states the MetaStock files pass through in the next run: the converter writes one security
# at a time, replacing the data file and then the index files whole, so that an index file holds
# the previous state with the securities converted so far. These states are replayed from the
# previous ones with the Linux converter (byte-identical, as above), line by line in the Linux
# run's order, on the new price files. Before its first period the run empties the MetaStock period
# directories (here empty: no price files are converted into them): each gets an empty temp.txt,
# so as never to be found empty, that goes with the rest of their files at once.
replay=$root/replay
mkdir -p "$replay"
cp -a "$previous/MetaStock" "$replay/"
for period in $periods; do
    echo "$(md5sum < /dev/null | cut -d' ' -f1)  ./MetaStock/$period/temp.txt"
done > "$root/states.md5"
converter_lines "$linux" > "$root/conversions"
while IFS=$'\t' read -r prices directory; do
    directory=MetaStock/${directory#*/MetaStock/}
    "$linux/Feedlet/PxFiles" -f "$prices" -r fileReplace -o "$replay/$directory" || fail "the replay of $prices into $directory"
    (cd "$replay" && md5sum "./$directory"/*) >> "$root/states.md5"
done < "$root/conversions"
manifest "$replay" | diff - <(grep ' ./MetaStock/' "$root/next.md5") > /dev/null ||
    fail "the replay of the conversions does not end with the MetaStock files of the run"
sort -u -o "$root/states.md5" "$root/states.md5"
echo "$(wc -l < "$root/conversions") conversions, $(wc -l < "$root/states.md5") states of MetaStock files on their way"

# A kill of the program itself (its converters and all it started go with it, also one it is just
# starting), from the previous state, at a moment given as seconds after the start or after the
# start of the conversions; then every file it keeps is whole: its previous content, its new
# content, or (a MetaStock file) one of the states on the way; none is gone. The next run completes
# and leaves no temporary file behind, with the files of a run without a kill. The first kills are
# spread over the downloads and price files, the others over the conversions that change files.
kill_run() { # label seconds [converting]
    local label=$1 delay=$2 program
    work=$root/work
    rm -rf "$work"
    cp -a "$previous" "$work"
    printf '7\r\n' > "$work/Feedlet/RunListNum.txt"
    (cd "$work/Feedlet" && exec wine corvanesync.exe 2>/dev/null) &
    program=$!
    if [ -n "${3:-}" ]; then
        for _ in $(seq 6000); do conversions_started "$work" && break; sleep 0.02; done
        conversions_started "$work" || fail "$label: the run started no conversion within two minutes"
    fi
    sleep "$delay"
    kill -9 "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    timeout 60 wineserver -w || fail "$label: programs of the killed run still run a minute later"
    manifest "$work" > "$root/now"
    awk -v kill="$label" '
        FILENAME == ARGV[1] { old[$2] = $1; next }
        FILENAME == ARGV[2] { new[$2] = $1; next }
        FILENAME == ARGV[3] { state[$2, $1] = 1; next }
        { seen[$2] = 1
          if ($1 == new[$2] && $1 != old[$2]) ++renewed
          else if ($1 != old[$2] && $1 != new[$2]) {
              if (($2, $1) in state) ++between
              else { print kill ": " $2 " is neither its previous nor its new content"; bad = 1 } } }
        END { for (f in old) if (!(f in seen)) { print kill ": " f " is gone"; bad = 1 }
              if (!bad) print kill ": " renewed + 0 " files already new, " between + 0 " on the way"
              exit bad }
    ' "$root/previous.md5" "$root/next.md5" "$root/states.md5" "$root/now" || fail "$label left a damaged file"
    run_windows "$work" >/dev/null
    [ -z "$(leftovers "$work")" ] || fail "$label: temporary files left after the next run: $(leftovers "$work")"
    manifest "$work" | diff - "$root/next.md5" > /dev/null || fail "$label: the next run left other files than a run without a kill"
}
for i in $(seq 1 "$kills"); do
    delay=$(awk -v d="$converting" -v i="$i" -v n="$kills" 'BEGIN { printf "%.3f", d * i / (n + 1) }')
    kill_run "kill $i after $delay s" "$delay"
done
for i in $(seq 1 "$converter_kills"); do
    delay=$(awk -v d="$changing" -v i="$i" -v n="$converter_kills" 'BEGIN { printf "%.3f", d * i / (n + 1) }')
    kill_run "kill $((kills + i)) $delay s into the conversions" "$delay" converting
done
echo "windows end-to-end run: passed"
