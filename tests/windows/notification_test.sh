#!/usr/bin/env bash
# Notifications of unattended runs of the Windows program, under wine on a display of its own (Xvfb)
# with the windows platform: the program's tray icon shows its message in wine's system tray, which
# draws it as a balloon tooltip; wine's trace of its tooltips (WINEDEBUG +tooltips, written by the
# tray process that every run starts afresh) names each balloon's title and text, and the trace of
# the program's own calls of the tray (+systray) tells whether it used the tray at all. Through the
# portable folder's launcher against the Linux demo data service on 127.0.0.1: a failed run and a
# run that could not start show one balloon each with the run's summary line, a clean run none; the
# next interactive start (offscreen, where its box goes to standard error) tells of the failed run,
# once.
#   tests/windows/notification_test.sh WINDOWS_DIST_DIR
# WINDOWS_DIST_DIR holds CorvaneSync-VERSION-win64/ as scripts/windows-build.sh lays it out; the
# demo data service is the Linux build's corvanefiles-server: LINUX_BUILD_DIR (default build/).
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "${1:?usage: notification_test.sh WINDOWS_DIST_DIR}" && pwd) || exit 1
linux_build=${LINUX_BUILD_DIR:-$source_dir/build}
for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
# The tray needs a display: the whole test runs on an Xvfb of its own.
if [ -z "${CORVANE_NOTIFICATION_DISPLAY:-}" ]; then
    CORVANE_NOTIFICATION_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
root=$(mktemp -d)
server=""
# shellcheck source=../../scripts/wine-prefix.sh
source "$(dirname "$0")/../../scripts/wine-prefix.sh"
export WINEPREFIX=$root/wineprefix
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wineserver -k 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && grep -v ':trace:' "$root/err" | tail -20; exit 1; }

tool=$linux_build/tools/corvanefiles-server/corvanefiles-server
[ -x "$tool" ] || fail "no Linux demo data service $tool (LINUX_BUILD_DIR)"
portable=$(find "$dist" -maxdepth 1 -type d -name 'CorvaneSync-*-win64' | sort | tail -1)
[ -n "$portable" ] && [ -f "$portable/Feedlet/corvanesync-run.exe" ] || fail "no CorvaneSync-VERSION-win64/ in $dist"
cp -a "$portable" "$root/portable"
feedlet=$root/portable/Feedlet
unset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

export CORVANE_DEMO_USER=notify CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
data=$root/service
"$tool" generate "$data" --issues 16 --since 2025 >/dev/null || fail "corvanefiles-server generate"
# shellcheck source=../e2e/demo_server.sh
. "$source_dir/tests/e2e/demo_server.sh"
start_server

settings() { # user, password
    printf '%s\r\n' "UserName,$1" "Password,$2" "IPAddress,$address" "PathToDataFiles,CSVFiles/" \
        "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" "SystemMessagesYes,False" \
        "SystemMessagesNo,True" > "$feedlet/Feedlet.ini"
}
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,0" "MonthlyInterval,0" "QuarterlyInterval,0" \
    "SPDR S&P 500 ETF (SPY),SPY" > "$feedlet/Download2.csv"

wine_prefix "$WINEPREFIX" || fail "no wine prefix $WINEPREFIX"
launcher_win=$(winepath -w "$feedlet/corvanesync-run.exe" 2>/dev/null)
# List 2 through the launcher from another folder, as a scheduler starts it; every process of the
# prefix has ended before (so that the tray of this run writes its trace into this run's file) and
# after it. Sets status to the launcher's exit status. With a title: the box of that title, which the
# run shows after its notification (a display is there), is answered with OK.
run() {
    local answer=""
    status=0
    if [ -n "${1:-}" ]; then
        # Until the box has been seen and is gone: OK to it while it is shown.
        (
            seen=""
            for _ in $(seq 200); do
                window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
                [ -n "$seen" ] && [ -z "$window" ] && exit 0
                [ -n "$window" ] && seen=1 && xdotool windowfocus --sync "$window" key Return 2>/dev/null
                sleep 0.5
            done
            exit 1
        ) &
        answer=$!
    fi
    (cd / && WINEDEBUG=-all,+tooltips,+systray timeout 120 wine "$launcher_win" 2) > "$root/out" 2> "$root/err" || status=$?
    [ -z "$answer" ] || wait "$answer" || fail "no box '$1' was shown"
    timeout 60 wineserver -w || fail "the run's programs still run a minute after its end"
}
# The balloons of the last run: "title<TAB>text" for each, as the tray's trace quotes them. A balloon
# is a tooltip given its text, then its title.
balloons() {
    awk -F'"' '/:tooltips:TOOLTIPS_AddToolT add text L"/ { text = substr($0, index($0, "L\"") + 2); sub(/"$/, "", text) }
               /:tooltips:TOOLTIPS_SetTitleT hwnd = .*, title = L"/ { print $2 "\t" text }' "$root/err"
}
summary() { grep '^CorvaneSync: Download List 2 ' "$root/err" | tr -d '\r' | tail -n 1; }

# A clean run: no balloon, and the tray never got the program's icon.
settings "$CORVANE_DEMO_USER" "$CORVANE_DEMO_PASSWORD"
run
[ "$status" -eq 0 ] || fail "the clean run ended with status $status"
summary | grep -q ': 1 file updated, 0 failed' || fail "the clean run's summary is '$(summary)'"
[ -z "$(balloons)" ] || fail "the clean run showed a notification: $(balloons)"
# (The program's own calls of the tray are traced in its own standard error.)
grep -q ':systray:Shell_NotifyIconW ' "$root/err" && fail "the clean run put an icon into the tray"

# A failed run (the service refuses the password): one balloon with the summary line.
settings "$CORVANE_DEMO_USER" "not-$CORVANE_DEMO_PASSWORD"
run
[ "$status" -eq 1 ] || fail "the failed run ended with status $status"
[ "$(balloons | wc -l)" -eq 1 ] || fail "the failed run showed $(balloons | wc -l) notifications: $(balloons)"
line=$(summary)
[[ $line == *" 0 files updated, 1 failed"* ]] || fail "the failed run's summary is '$line'"
[ "$(balloons)" = "CorvaneSync unattended run	$line" ] ||
    fail "the notification is '$(balloons)', not the summary line '$line'"
grep -q ':tooltips:TOOLTIPS_TrackActivate activated' "$root/err" || fail "the tray did not show the balloon"
[ -s "$feedlet/RunHistory/UntoldFailure.start" ] || fail "the failed run was not kept to tell"

# The next interactive start tells of it (offscreen, its box on standard error), once: the failure
# is no longer kept to tell.
(cd "$feedlet" && exec wine ./corvanesync.exe -platform offscreen) > /dev/null 2> "$root/interactive" &
program=$!
for _ in $(seq 300); do
    grep -q "Unattended Run" "$root/interactive" && break
    sleep 0.1
done
kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
# What the killed program had started (its schedule queries after the box) goes with the prefix.
wineserver -k 2>/dev/null
timeout 60 wineserver -w
told=$(tr -d '\r' < "$root/interactive" | grep "^CorvaneSync: Unattended Run: ")
[[ $told == "CorvaneSync: Unattended Run: The latest unattended run, started "*", did not end well: / $line / "* ]] ||
    fail "the interactive start did not tell of the failed run: $(cat "$root/interactive")"
[ -e "$feedlet/RunHistory/UntoldFailure.start" ] && fail "the failure is kept to tell again"

# A run that could not start (no user name): one balloon that says so, then the box that asks for
# the login.
settings "" ""
run "Your Subscription Type"
[ "$status" -eq 2 ] || fail "the run without a login ended with status $status"
[ "$(balloons | wc -l)" -eq 1 ] || fail "the run that could not start showed $(balloons | wc -l) notifications"
line=$(summary)
[[ $line == *"the download did not start"* ]] || fail "the summary of the run that could not start is '$line'"
[ "$(balloons)" = "CorvaneSync unattended run	$line" ] ||
    fail "the notification is '$(balloons)', not the summary line '$line'"
echo "windows notifications: passed"
