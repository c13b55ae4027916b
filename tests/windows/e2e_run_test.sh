#!/bin/bash
# The Windows program under wine against the Linux demo data service on 127.0.0.1: an unattended run
# of list 7 (every issue, all four periods, the statistic files switched on) through
# corvanesync-run.exe writes the same files, byte for byte, as the Linux program's run of the same
# data set; killed at moments spread over the next run, it leaves every file it keeps with its
# previous or its new content, and the run after the kill completes with the files of a run
# without one.
# Usage: e2e_run_test.sh WINDOWS_DIST_DIR LINUX_BUILD_DIR   (WINDOWS_DIST_DIR holds
# CorvaneSync-VERSION-win64/, as scripts/windows-build.sh lays it out)
set -u
dist=$(cd "${1:?usage: e2e_run_test.sh WINDOWS_DIST_DIR LINUX_BUILD_DIR}" && pwd) || exit 1
linux_build=$(cd "${2:?usage: e2e_run_test.sh WINDOWS_DIST_DIR LINUX_BUILD_DIR}" && pwd) || exit 1
kills=${WINDOWS_KILLS:-4}
root=$(mktemp -d)
server=""
export WINEPREFIX=$root/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
# Feedlet/ on both systems.
settings() { # installation
    mkdir -p "$1/Feedlet"
    stats="UpTrends Advances Declines Unchanged Traded UpVolume TotalVolume NewHighs NewLows Above200ma Below4ma"
    {
        printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
            "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" "SystemMessagesYes,False" \
            "SystemMessagesNo,True" "PeriodStatFilename,True" "DateFormatYYYYMMDD,True" "AutoCreateOneStatFiles, 1"
        for s in $stats; do printf '%s\r\n' "$s, 1"; done
    } > "$1/Feedlet/Feedlet.ini"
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
# themselves, and the program's own files are not the run's.
manifest() { # installation
    (cd "$1" && find . -type f ! -path './Feedlet/*' ! -path './share/*' ! -name '*.tmp-??????' ! -name 'Masterfile*.fetched.csv' \
        -exec md5sum {} + | sort -k 2)
}

wineboot --init >/dev/null 2>&1 || fail "wineboot"
# A new prefix is used once wineboot's own start has ended (its services answer only then).
timeout 120 wineserver -w
run_linux
run_windows "$windows" >/dev/null
manifest "$linux" > "$root/linux.md5"
manifest "$windows" > "$root/windows.md5"
grep -q ' ./CSVFiles/Quarterly/' "$root/linux.md5" || fail "the Linux run wrote no quarterly data file"
diff "$root/linux.md5" "$root/windows.md5" || fail "the Windows run wrote other files than the Linux run"
echo "list 7: $(wc -l < "$root/linux.md5") files byte-identical on both systems"

# The next state: new trading days on the service, one complete run on each system from the state
# both runs left.
previous=$root/previous
cp -a "$windows" "$previous"
for _ in 1 2 3; do "$tool" advance "$data" >/dev/null || fail "advance"; done
run_linux
next=$root/next
cp -a "$previous" "$next"
duration=$(run_windows "$next")
echo "a whole Windows run takes $duration s"
manifest "$previous" > "$root/previous.md5"
manifest "$next" > "$root/next.md5"
manifest "$linux" | diff - "$root/next.md5" || fail "the Windows run after new trading days differs from the Linux one"

# Kills of the program itself (its converters and all it started go with it) at moments spread over
# the run, each from the previous state.
for i in $(seq 1 "$kills"); do
    work=$root/work
    rm -rf "$work"
    cp -a "$previous" "$work"
    delay=$(awk -v d="$duration" -v i="$i" -v n="$kills" 'BEGIN { printf "%.3f", d * i / (n + 1) }')
    printf '7\r\n' > "$work/Feedlet/RunListNum.txt"
    (cd "$work/Feedlet" && exec wine corvanesync.exe 2>/dev/null) &
    program=$!
    sleep "$delay"
    kill -9 "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    timeout 60 wineserver -w || fail "kill $i: programs of the killed run still run a minute later"
    manifest "$work" > "$root/now"
    awk -v kill="$i" -v delay="$delay" '
        FILENAME == ARGV[1] { old[$2] = $1; next }
        FILENAME == ARGV[2] { new[$2] = $1; next }
        { seen[$2] = 1; if ($1 != old[$2] && $1 != new[$2]) { print "kill " kill " after " delay "s: " $2 " is neither its previous nor its new content"; bad = 1 }
          if ($1 == new[$2] && $1 != old[$2]) ++renewed }
        END { for (f in old) if (!(f in seen)) { print "kill " kill " after " delay "s: " f " is gone"; bad = 1 }
              if (!bad) print "kill " kill " after " delay "s: " renewed + 0 " files already new"
              exit bad }
    ' "$root/previous.md5" "$root/next.md5" "$root/now" || fail "kill $i left a damaged file"
    run_windows "$work" >/dev/null
    leftovers=$(find "$work" \( -name '*.tmp-??????' -o -name 'Masterfile*.fetched.csv' \) | head -3)
    [ -z "$leftovers" ] || fail "kill $i: temporary files left after the next run: $leftovers"
    manifest "$work" | diff - "$root/next.md5" > /dev/null || fail "kill $i: the next run left other files than a run without a kill"
done
echo "windows end-to-end run: passed"
