#!/usr/bin/env bash
# The Windows installer under wine, in a fresh wine prefix of its own: a silent install for the
# current user into %LOCALAPPDATA%\Programs\CorvaneSync with its Start menu entry and its uninstall
# registry values; the first start of the installed program (list 7 through the installed
# corvanesync-run.exe against the Linux demo data service on 127.0.0.1) making the user's
# installation %LOCALAPPDATA%\CorvaneSync\ from the installed files; no silent install or upgrade
# while a program of the installation runs; an upgrade by the installer of a
# higher version (with a changed help page) over it, which brings the page at the next start and
# leaves every file of the user's byte for byte; a silent uninstall that removes the program's folder,
# its Start menu entry and its registry key and leaves the user's installation; a silent install that
# cannot write a file fails.
#   tests/windows/installer_test.sh BUILD_OR_DIST_DIR
# BUILD_OR_DIST_DIR: a folder holding the portable folder CorvaneSync-VERSION-win64/ (what
# scripts/windows-build.sh lays out, DLLs included), or the Windows build directory, whose
# `cmake --install` output is installed with the DLLs found through WINEPATH. The demo data service
# is the Linux build's corvanefiles-server: LINUX_BUILD_DIR (default build/ in the source tree).
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
given=$(cd "${1:?usage: installer_test.sh BUILD_OR_DIST_DIR}" && pwd) || exit 1
linux_build=${LINUX_BUILD_DIR:-$source_dir/build}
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
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; exit 1; }
text() { tr -d '\r' < "$1"; }
wine_prefix "$WINEPREFIX" || fail "no wine prefix $WINEPREFIX"

tool=$linux_build/tools/corvanefiles-server/corvanefiles-server
[ -x "$tool" ] || fail "no Linux demo data service $tool (LINUX_BUILD_DIR)"

# ---- the portable folder and the two installers ----
portable=$(find "$given" -maxdepth 1 -type d -name 'CorvaneSync-*-win64' | sort | tail -1)
if [ -z "$portable" ]; then
    [ -f "$given/CMakeCache.txt" ] || fail "$given holds neither CorvaneSync-VERSION-win64/ nor a build"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$given/CMakeCache.txt")
    portable=$root/dist/CorvaneSync-$version-win64
    cmake --install "$given" --prefix "$portable" >/dev/null || fail "cmake --install $given"
    prefix=$(sed -n 's/^CORVANE_WINDOWS_PREFIX:PATH=//p' "$given/CMakeCache.txt")
    WINEPATH="$(winepath -w "$prefix/bin" 2>/dev/null);$(winepath -w /usr/x86_64-w64-mingw32/lib 2>/dev/null)"
    export WINEPATH
fi
version=$(basename "$portable" | sed 's/^CorvaneSync-\(.*\)-win64$/\1/')
[ -f "$portable/Feedlet/corvanesync.exe" ] && [ -f "$portable/Feedlet/corvanesync-run.exe" ] ||
    fail "$portable has no Feedlet/corvanesync.exe and corvanesync-run.exe"
first=$("$source_dir/scripts/windows-installer.sh" "$portable" "$root/out1") || fail "scripts/windows-installer.sh"
[ "$(basename "$first")" = "CorvaneSync-$version-win64-setup.exe" ] || fail "the installer is named $(basename "$first")"
# The next version: the same files with a changed help page.
next_version=$version.1
mkdir -p "$root/next"
cp -a "$portable" "$root/next/CorvaneSync-$next_version-win64"
printf '<!-- revised -->\n' >> "$root/next/CorvaneSync-$next_version-win64/Feedlet/Docs/Intro.htm"
second=$("$source_dir/scripts/windows-installer.sh" "$root/next/CorvaneSync-$next_version-win64" "$root/out2") ||
    fail "scripts/windows-installer.sh of the next version"

unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
win_variable() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r\n'; }
local_app_data=$(win_variable LOCALAPPDATA)
app_data=$(win_variable APPDATA)
[ -n "$local_app_data" ] && [ "$local_app_data" != "%LOCALAPPDATA%" ] || fail "the prefix has no LOCALAPPDATA"
instdir_win="$local_app_data\\Programs\\CorvaneSync"
instdir=$(unix_path "$instdir_win")
installation=$(unix_path "$local_app_data\\CorvaneSync")
feedlet=$installation/Feedlet
shortcut=$(unix_path "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\CorvaneSync.lnk")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvaneSync'

# ---- a silent install ----
timeout 120 wine "$first" /S > "$root/out" 2> "$root/err" || fail "the silent install ended with $?"
wineserver -w
# Every file of the portable folder, the marker, the icon and the uninstaller, nothing else.
(cd "$portable" && find . -type f | sort) > "$root/portable.files"
(cd "$instdir" && find . -type f ! -path ./Feedlet/system-layout ! -path ./corvanesync.ico ! -path ./uninstall.exe | sort) \
    > "$root/installed.files"
diff "$root/portable.files" "$root/installed.files" || fail "the installed files are not the portable folder's"
(cd "$portable" && find . -type f -exec sha256sum {} + | sort -k 2) > "$root/portable.sums"
(cd "$instdir" && sha256sum -c --quiet "$root/portable.sums") || fail "an installed file differs from the portable folder's"
for file in Feedlet/system-layout corvanesync.ico uninstall.exe; do
    [ -s "$instdir/$file" ] || fail "the installation has no $file"
done
[ -e "$portable/Feedlet/system-layout" ] && fail "the portable folder got the marker"
# The Start menu entry starts the installed program with its icon.
[ -s "$shortcut" ] || fail "no Start menu entry $shortcut"
strings -el "$shortcut" > "$root/shortcut.txt"
strings "$shortcut" >> "$root/shortcut.txt"
grep -qi 'Feedlet\\corvanesync.exe' "$root/shortcut.txt" || fail "the Start menu entry does not start corvanesync.exe"
grep -qi 'corvanesync.ico' "$root/shortcut.txt" || fail "the Start menu entry has not the program's icon"

# The uninstall registry values.
value() { # name: the value's data as reg query prints it
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
expect_value() { # name, data
    [ "$(value "$1")" = "$2" ] || fail "$key $1 is '$(value "$1")', not '$2'"
}
expect_value DisplayName CorvaneSync
expect_value DisplayVersion "$version"
expect_value Publisher "CorvaneSync maintainers"
expect_value DisplayIcon "$instdir_win\\corvanesync.ico"
expect_value UninstallString "\"$instdir_win\\uninstall.exe\""
expect_value QuietUninstallString "\"$instdir_win\\uninstall.exe\" /S"
expect_value InstallLocation "$instdir_win"
expect_value NoModify 0x1
expect_value NoRepair 0x1
size=$(value EstimatedSize)
[[ $size =~ ^0x[0-9a-f]+$ ]] && (( size > 1000 )) || fail "EstimatedSize is '$size'"
[ -d "$installation" ] && fail "the installer made the user's installation"

# ---- the first start: list 7 unattended through the installed launcher ----
export CORVANE_DEMO_USER=installed CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
data=$root/service
"$tool" generate "$data" --issues 6 --since 2025 >/dev/null || fail "corvanefiles-server generate"
source "$source_dir/tests/e2e/demo_server.sh"
start_server
launcher_win="$instdir_win\\Feedlet\\corvanesync-run.exe"
run() { # list number: the installed launcher from another folder, as a scheduler starts it
    (cd / && QT_QPA_PLATFORM=offscreen timeout 120 wine "$launcher_win" "$1") > "$root/out" 2> "$root/err"
}
# The user's settings and list 7 (a user who set them before the first start); the start makes the rest.
mkdir -p "$feedlet"
printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
    "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" \
    "SystemMessagesYes,False" "SystemMessagesNo,True" > "$feedlet/Feedlet.ini"
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" \
    "QuarterlyInterval,1" > "$feedlet/Download7.csv"
run 7 || fail "list 7 ended with $?"
grep -q "^CorvaneSync: 'All Periods'" "$root/err" || fail "no summary line of list 7"
[ -d "$installation/CSVFiles" ] || fail "the first start made no data directory"
daily=$(ls "$installation/CSVFiles/Daily/"*.csv 2>/dev/null | wc -l)
[ "$daily" -ge 6 ] || fail "list 7 made $daily daily data files"
for period in Weekly Monthly Quarterly; do
    ls "$installation/CSVFiles/$period/"*.csv >/dev/null 2>&1 || fail "no $period data files"
done
for file in Docs/Intro.htm Stats.csv; do
    cmp -s "$feedlet/$file" "$instdir/Feedlet/$file" || fail "the first start did not bring $file into the installation"
done
[ "$(text "$feedlet/RunListNum.txt")" = 0 ] || fail "RunListNum.txt holds $(text "$feedlet/RunListNum.txt")"
[ -f "$feedlet/.corvanesync-run.lock" ] || fail "the launcher did not work on the user's installation"
ls "$installation/"Masterfile*.csv >/dev/null 2>&1 || fail "no master file at the installation's top"
for file in RunListNum.txt LogFile.txt Feedlet.ini .corvanesync-run.lock; do
    [ -e "$instdir/Feedlet/$file" ] && fail "the run wrote $file into the program's folder"
done
stop_server

# ---- no install over a running program ----
# A program of the installation that runs (the program itself, started interactively offscreen,
# whose window stays until it is ended; the demo data server): a silent upgrade and a silent
# install of the same version over it give up with a failure status, changing no file of the
# program's folder and none of its registry values. Once it has ended the upgrade goes through
# (below).
installed_sums() { (cd "$instdir" && find . -type f -exec sha256sum {} + | sort -k 2); }
installed_sums > "$root/installed.sums"
grep -q ' \./Feedlet/corvanesync\.exe$' "$root/installed.sums" || fail "the comparison does not see the program"
hold() { # ready test, then the program (Windows path) and its arguments: started from /, held in held
    local ready=$1
    shift
    touch "$root/hold.start"
    (cd / && exec wine "$@") > "$root/held.out" 2> "$root/held.err" &
    held=$!
    for _ in $(seq 600); do
        "$ready" && return 0
        kill -0 "$held" 2>/dev/null || fail "$1 ended at once: $(cat "$root/held.err")"
        sleep 0.1
    done
    fail "$1 did not get ready within a minute"
}
# The program's start writes the settings it runs with into the log of the user's installation.
program_started() { [ -n "$(find "$feedlet/LogFile.txt" -newer "$root/hold.start" 2>/dev/null)" ]; }
server_listening() { grep -q '^Listening on ' "$root/held.out" 2>/dev/null; }
release() { # ends the held program and whatever it started
    kill "$held" 2>/dev/null
    wait "$held" 2>/dev/null
    wineserver -k 2>/dev/null
    timeout 60 wineserver -w || fail "the prefix's programs did not end"
}
refused_over() { # what runs
    local setup status
    for setup in "$second" "$first"; do
        status=0
        timeout 120 wine "$setup" /S > "$root/out" 2> "$root/err" || status=$?
        ((status != 0 && status != 124)) ||
            fail "the silent install of $(basename "$setup") over $1 ended with status $status"
        installed_sums | diff "$root/installed.sums" - ||
            fail "the silent install of $(basename "$setup") over $1 changed the installed files"
        expect_value DisplayVersion "$version"
        expect_value InstallLocation "$instdir_win"
    done
}
hold program_started "$instdir_win\\Feedlet\\corvanesync.exe" -platform offscreen
refused_over "the running program"
release
hold server_listening "$instdir_win\\Feedlet\\corvanefiles-server.exe" serve "$(winepath -w "$data" 2>/dev/null)"
refused_over "the running demo data server"
release

# ---- an upgrade in place ----
user_sums() { (cd "$installation" && find . -type f ! -path ./Feedlet/Docs/Intro.htm -exec sha256sum {} + | sort -k 2); }
user_sums > "$root/user.sums"
for kept in Feedlet/Feedlet.ini Feedlet/Download7.csv Feedlet/RunListNum.txt Feedlet/LogFile.txt CSVFiles/Daily/ CSVFiles/Base/; do
    grep -q " \./$kept" "$root/user.sums" || fail "the comparison does not see $kept"
done
timeout 120 wine "$second" /S > "$root/out" 2> "$root/err" || fail "the upgrade ended with $?"
wineserver -w
expect_value DisplayVersion "$next_version"
expect_value InstallLocation "$instdir_win"
grep -q revised "$instdir/Feedlet/Docs/Intro.htm" || fail "the upgrade did not replace the help page"
(cd "$instdir" && find . -type f ! -path ./Feedlet/system-layout ! -path ./corvanesync.ico ! -path ./uninstall.exe | sort) \
    | diff "$root/portable.files" - || fail "the upgrade left other files than the next version's"
user_sums | diff "$root/user.sums" - || fail "the upgrade changed the user's files"
cmp -s "$feedlet/Docs/Intro.htm" "$portable/Feedlet/Docs/Intro.htm" || fail "the upgrade itself changed the installation's help"
# The next start (9: a start that runs nothing) brings the changed page and nothing else.
run 9 || fail "a start after the upgrade ended with $?"
grep -q revised "$feedlet/Docs/Intro.htm" || fail "the next start did not bring the changed help page"
(cd "$installation" && find . -type f ! -path ./Feedlet/Docs/Intro.htm ! -path ./Feedlet/LogFile.txt \
    -exec sha256sum {} + | sort -k 2) > "$root/user.after"
grep -v ' \./Feedlet/LogFile.txt$' "$root/user.sums" | diff - "$root/user.after" ||
    fail "the start after the upgrade changed the user's files"
user_sums > "$root/user.sums"

# ---- a silent uninstall ----
# The uninstaller copies itself away and returns at once; wineserver -w waits for it.
timeout 120 wine "$instdir_win\\uninstall.exe" /S > "$root/out" 2> "$root/err" || fail "the silent uninstall ended with $?"
timeout 120 wineserver -w
[ -e "$instdir" ] && fail "the uninstall left $instdir: $(cd "$instdir" && find . | head)"
[ -d "$(dirname "$instdir")" ] || fail "the uninstall removed the Programs folder itself"
[ -e "$shortcut" ] && fail "the uninstall left the Start menu entry"
wine reg query "$key" > /dev/null 2>&1 && fail "the uninstall left the registry key $key"
user_sums | diff "$root/user.sums" - || fail "the uninstall changed the user's files"

# A folder the user put something into keeps it: the uninstaller removes only what was installed.
timeout 120 wine "$first" /S > "$root/out" 2> "$root/err" || fail "the install after the uninstall ended with $?"
wineserver -w
mkdir -p "$instdir/Feedlet/mine" && printf 'kept\r\n' > "$instdir/Feedlet/mine/notes.txt"
timeout 120 wine "$instdir_win\\uninstall.exe" /S > "$root/out" 2> "$root/err" || fail "the second uninstall ended with $?"
timeout 120 wineserver -w
(cd "$instdir" && find . -type f) > "$root/left.files"
[ "$(cat "$root/left.files")" = "./Feedlet/mine/notes.txt" ] || fail "the uninstall left or removed other files: $(cat "$root/left.files")"

# A file the installer cannot write (a folder of the user's in its place) fails a silent install
# rather than being skipped.
mkdir -p "$instdir/Feedlet/Docs/Intro.htm" && printf 'kept\r\n' > "$instdir/Feedlet/Docs/Intro.htm/notes.txt"
status=0
timeout 120 wine "$first" /S > "$root/out" 2> "$root/err" || status=$?
timeout 120 wineserver -w
((status != 0 && status != 124)) || fail "the install over a file it cannot write ended with status $status"
[ -f "$instdir/Feedlet/Docs/Intro.htm/notes.txt" ] || fail "the install removed the folder in the way"
echo "installer: passed ($(basename "$first"), then $(basename "$second"))"
