#!/bin/bash
# The Debian package: built with scripts/package.sh, its control fields and files, lintian and
# appstreamcli when installed; then unpacked into a temporary root and run as a user with an empty
# home against the unpacked demo data service: the user's installation is made at the first start,
# list 7 brings its data files up to date, nothing is written into the package's tree, and a second
# package with a changed help page brings the page and leaves settings, lists and data as they were;
# on a display (Xvfb), the desktop entry's command opens the window on a new installation.
#   tests/e2e/package_test.sh [BUILD_DIR]   (default: build-package/ in the source tree)
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$source_dir/build-package}
tmp=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; [ -f "$tmp/err" ] && cat "$tmp/err"; exit 1; }

deb=$(BUILD_DIR=$build_dir JOBS=${JOBS:-4} "$source_dir/scripts/package.sh" "$tmp") || fail "scripts/package.sh"
[ -f "$deb" ] || fail "no package: $deb"
version=$(sed -n 's/^project(CorvaneSync VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "corvanesync_${version}_$arch.deb" ] || fail "the package is named $(basename "$deb")"

# Control fields; the dependencies are those of the libraries the programs use.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = corvanesync ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] && [ -n "$(field Section)" ] || fail "control fields missing"
for library in libc6 libstdc++6 libqt6widgets6 libqt6core6 libcurl4 libsodium23; do
    field Depends | grep -q "\b$library\b" || fail "Depends has no $library: $(field Depends)"
done
# Qt Charts (GPL only) is not linked; the chart is drawn with Qt Gui.
field Depends | grep -qi "charts" && fail "Depends names Qt Charts: $(field Depends)"

# The files, and nothing of the portable layout.
dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' | sed 's|^\./|/|' > "$tmp/files"
for file in /usr/lib/corvanesync/corvanesync /usr/lib/corvanesync/corvanesync-run /usr/lib/corvanesync/PxFiles \
    /usr/lib/corvanesync/Complete /usr/lib/corvanesync/corvanefiles-server /usr/lib/corvanesync/system-layout \
    /usr/lib/corvanesync/corvanesync-schedule /usr/share/man/man1/corvanesync-schedule.1.gz \
    /usr/lib/corvanesync/corvanesync-config /usr/share/man/man1/corvanesync-config.1.gz \
    /usr/share/corvanesync/Docs/SetUpWithoutWindow.htm \
    /usr/share/corvanesync/Stats.csv /usr/share/corvanesync/Install.ini /usr/share/corvanesync/Docs/Intro.htm \
    /usr/share/corvanesync/Docs/SetupOverview.htm /usr/share/corvanesync/Docs/help.css \
    /usr/share/applications/corvanesync.desktop /usr/share/metainfo/org.corvanesync.CorvaneSync.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/corvanesync.svg /usr/share/man/man1/corvanesync.1.gz \
    /usr/share/man/man1/corvanesync-run.1.gz /usr/share/man/man1/corvanefiles-server.1.gz \
    /usr/share/doc/corvanesync/copyright /usr/share/doc/corvanesync/changelog.gz; do
    grep -qx "$file" "$tmp/files" || fail "the package has no $file"
done
for size in 16 32 48 64 128 256; do
    grep -qx "/usr/share/icons/hicolor/${size}x$size/apps/corvanesync.png" "$tmp/files" || fail "no $size pixel icon"
done
for command in corvanesync corvanesync-run corvanesync-schedule corvanesync-config corvanefiles-server; do
    grep -qx "/usr/bin/$command -> ../lib/corvanesync/$command" "$tmp/files" || fail "/usr/bin/$command"
done
grep -q -e Feedlet -e '^/usr/local' "$tmp/files" && fail "the package holds portable files: $(grep Feedlet "$tmp/files")"

if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" > "$tmp/lintian" 2>&1
    cat "$tmp/lintian"
    grep -q '^E:' "$tmp/lintian" && fail "lintian reports errors"
fi

dpkg-deb -x "$deb" "$tmp/pkg1" || fail "dpkg-deb -x"
# One version, the CMake project's, in the package, the program, the metainfo, the manual pages,
# the changelog, the help and the installation values.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version)"
[ "$(env -u DISPLAY "$tmp/pkg1/usr/lib/corvanesync/corvanesync" --version)" = "CorvaneSync $version" ] ||
    fail "the packaged program's --version"
grep -q "<release version=\"$version\"" "$tmp/pkg1/usr/share/metainfo/org.corvanesync.CorvaneSync.metainfo.xml" ||
    fail "the metainfo names another release"
for page in corvanesync corvanesync-run corvanesync-schedule corvanesync-config corvanefiles-server; do
    zcat "$tmp/pkg1/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -q "\"CorvaneSync $version\"" ||
        fail "the manual page of $page names another version"
done
zcat "$tmp/pkg1/usr/share/doc/corvanesync/changelog.gz" | head -n 1 | grep -q "^corvanesync ($version)" ||
    fail "the changelog's last entry is of another version"
grep -q "Version $version of CorvaneSync" "$tmp/pkg1/usr/share/corvanesync/Docs/Intro.htm" || fail "the help names another version"
grep -q "^Version,$version" "$tmp/pkg1/usr/share/corvanesync/Install.ini" || fail "Install.ini names another version"
grep -qx 'Exec=corvanesync' "$tmp/pkg1/usr/share/applications/corvanesync.desktop" || fail "the entry's Exec"
grep -q '^Path=' "$tmp/pkg1/usr/share/applications/corvanesync.desktop" && fail "the entry names a directory"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$tmp/pkg1/usr/share/metainfo/org.corvanesync.CorvaneSync.metainfo.xml" ||
        fail "appstreamcli validate"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$tmp/pkg1/usr/share/applications/corvanesync.desktop" || fail "desktop-file-validate"
fi

# A second package: the same with a changed help page.
dpkg-deb -R "$deb" "$tmp/unpacked2" || fail "dpkg-deb -R"
printf '<!-- revised -->\n' >> "$tmp/unpacked2/usr/share/corvanesync/Docs/Intro.htm"
dpkg-deb --root-owner-group -b "$tmp/unpacked2" "$tmp/second.deb" >/dev/null || fail "dpkg-deb -b"
dpkg-deb -x "$tmp/second.deb" "$tmp/pkg2" || fail "dpkg-deb -x of the second package"

# Every file of the unpacked trees with its checksum, to see that nothing is written into them.
tree_sums() { (cd "$1" && find . -printf '%y %p %l\n' | sort && find . -type f -exec sha256sum {} + | sort); }
tree_sums "$tmp/pkg1" > "$tmp/pkg1.sums"
tree_sums "$tmp/pkg2" > "$tmp/pkg2.sums"

# A user with an empty home, no display, the demo data service from the package.
mkdir -p "$tmp/home" "$tmp/runtime" && chmod 700 "$tmp/runtime"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_DATA_HOME XDG_CONFIG_HOME CORVANESYNC_HOME
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime
export CORVANE_DEMO_USER=packaged CORVANE_DEMO_PASSWORD="pw-$RANDOM-$RANDOM"
server_program=$tmp/pkg1/usr/bin/corvanefiles-server
"$server_program" generate "$tmp/service" --issues 6 --since 2025 >/dev/null || fail "corvanefiles-server generate"
"$server_program" serve "$tmp/service" > "$tmp/server.out" &
server=$!
for _ in $(seq 200); do grep -q Listening "$tmp/server.out" 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' "$tmp/server.out")
[ -n "$address" ] || fail "the demo server did not start"

installation=$HOME/.local/share/corvanesync
feedlet=$installation/Feedlet
run() { # package, list number; the launcher through its command in bin/, from another directory
    (cd / && timeout 120 "$tmp/$1/usr/bin/corvanesync-run" "$2") > "$tmp/out" 2> "$tmp/err"
}

# The first start makes the installation; without a login it runs nothing.
run pkg1 7
status=$?
[ "$status" -eq 2 ] || fail "a start without a login ended with $status"
[ -d "$installation/CSVFiles" ] || fail "the first start made no data directory"
# It holds the user name and the sealed password: the user's alone, made so by launcher and program.
for made in "$HOME/.local" "$HOME/.local/share" "$installation" "$feedlet" "$installation/CSVFiles"; do
    [ "$(stat -c %a "$made")" = 700 ] || fail "the first start made $made open to others: $(stat -c %A "$made")"
done
cmp -s "$feedlet/Docs/Intro.htm" "$tmp/pkg1/usr/share/corvanesync/Docs/Intro.htm" || fail "no help pages in the installation"
cmp -s "$feedlet/Stats.csv" "$tmp/pkg1/usr/share/corvanesync/Stats.csv" || fail "no Stats.csv in the installation"
[ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = 0 ] || fail "RunListNum.txt: $(cat "$feedlet/RunListNum.txt")"
[ -f "$feedlet/LogFile.txt" ] || fail "no log in the installation"

# With the login, list 7 makes every data file, and after the service's next day brings them up to date.
# MetaStock price files on: the converter and the end marker run from the package's tree.
for period in Daily Weekly Monthly Quarterly; do mkdir -p "$installation/MetaStock/$period"; done
printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
  "PathToMSPxFiles,MetaStock/" "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" \
  "SystemMessagesYes,False" "SystemMessagesNo,True" "MakeMetaStockPxFiles, 1" "OHLCVV, 1" \
  "DoNotMakeMetaStockFormat, 0" > "$feedlet/Feedlet.ini"
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" \
  "QuarterlyInterval,1" > "$feedlet/Download7.csv"
run pkg1 7 || fail "list 7 ended with $?"
daily=$(ls "$installation/CSVFiles/Daily/"*.csv 2>/dev/null | wc -l)
[ "$daily" -ge 6 ] || fail "list 7 made $daily daily data files"
for period in Weekly Monthly Quarterly; do
    ls "$installation/CSVFiles/$period/"*.csv >/dev/null 2>&1 || fail "no $period data files"
done
for period in Daily Weekly Monthly Quarterly; do
    [ -s "$installation/MetaStock/$period/MASTER" ] || fail "the converter made no MetaStock/$period/MASTER"
done
before=$(cat "$installation/CSVFiles/Daily/"*.csv | wc -l)
"$server_program" advance "$tmp/service" >/dev/null || fail "corvanefiles-server advance"
run pkg1 7 || fail "the second run of list 7 ended with $?"
after=$(cat "$installation/CSVFiles/Daily/"*.csv | wc -l)
[ "$after" -eq $((before + daily)) ] || fail "the run after the next day: $before rows, then $after"
grep -q "^CorvaneSync: 'All Periods'" "$tmp/err" || fail "no summary line"

# The program started through its command from another directory reads RunListNum.txt of the
# installation, not of the directory it was started in (9: a start that runs nothing and ends).
mkdir -p "$tmp/elsewhere"
printf '9\r\n' > "$feedlet/RunListNum.txt"
(cd "$tmp/elsewhere" && QT_QPA_PLATFORM=offscreen timeout 60 "$tmp/pkg1/usr/bin/corvanesync") > "$tmp/out" 2> "$tmp/err" ||
    fail "the program started through its command ended with $?"
[ "$(tr -d '\r\n' < "$feedlet/RunListNum.txt")" = 0 ] || fail "the program did not take RunListNum.txt of the installation"
[ -z "$(ls -A "$tmp/elsewhere")" ] || fail "the program wrote into the directory it was started in: $(ls -A "$tmp/elsewhere")"

# The second package: list 9 runs nothing; the start brings the changed help page and nothing else.
(cd "$installation" && find . -type f ! -path ./Feedlet/Docs/Intro.htm ! -path ./Feedlet/LogFile.txt \
    -exec sha256sum {} + | sort) > "$tmp/user.sums"
run pkg2 9 || fail "a start of the second package ended with $?"
cmp -s "$feedlet/Docs/Intro.htm" "$tmp/pkg2/usr/share/corvanesync/Docs/Intro.htm" || fail "the changed help page did not arrive"
grep -q 'revised' "$feedlet/Docs/Intro.htm" || fail "the help page is not the second package's"
(cd "$installation" && find . -type f ! -path ./Feedlet/Docs/Intro.htm ! -path ./Feedlet/LogFile.txt \
    -exec sha256sum {} + | sort) > "$tmp/user.after"
diff "$tmp/user.sums" "$tmp/user.after" || fail "the second package's start changed the user's files"
for kept in Feedlet/Feedlet.ini Feedlet/Download7.csv Feedlet/RunListNum.txt CSVFiles/Daily/ CSVFiles/Base/; do
    grep -q " \./$kept" "$tmp/user.sums" || fail "the comparison did not see $kept"
done

# The launcher and the program choose the same installation from the environment: the launcher's
# lock file and the program's help pages end up side by side (9: a start that runs nothing).
mkdir -p "$tmp/cwd"
choice() { # expected program directory, then the environment
    local expected=$1; shift
    (cd "$tmp/cwd" && env -u XDG_DATA_HOME -u CORVANESYNC_HOME "$@" timeout 60 "$tmp/pkg1/usr/bin/corvanesync-run" 9) \
        > "$tmp/out" 2> "$tmp/err" || fail "corvanesync-run 9 with $* ended with $?"
    [ -f "$expected/.corvanesync-run.lock" ] && [ -f "$expected/Docs/Intro.htm" ] ||
        fail "with $* the launcher and the program did not both use $expected"
}
choice "$tmp/xdg/corvanesync/Feedlet" XDG_DATA_HOME="$tmp/xdg"
choice "$tmp/cwd/relative/Feedlet" CORVANESYNC_HOME=relative XDG_DATA_HOME="$tmp/xdg"
rm -rf "$feedlet"
choice "$feedlet" XDG_DATA_HOME=not-absolute

# The desktop entry's command, for a new user on a display: the window opens on a new installation.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    command_line=$(sed -n 's/^Exec=//p' "$tmp/pkg1/usr/share/applications/corvanesync.desktop")
    mkdir -p "$tmp/home2"
    cat > "$tmp/window.sh" <<'WINDOW'
cd "$HOME" || exit 1
$1 &
program=$!
timeout 30 xdotool search --sync --onlyvisible --name "^CorvaneSync for CorvaneFiles$" >/dev/null
found=$?
kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
exit "$found"
WINDOW
    HOME=$tmp/home2 PATH="$tmp/pkg1/usr/bin:$PATH" xvfb-run -a bash "$tmp/window.sh" "$command_line" > "$tmp/out" 2> "$tmp/err" ||
        fail "the desktop entry's command '$command_line' showed no window"
    [ -f "$tmp/home2/.local/share/corvanesync/Feedlet/Docs/Intro.htm" ] || fail "the window's start made no installation"
    [ -f "$tmp/home2/RunListNum.txt" ] && fail "the window's start wrote RunListNum.txt into the home directory"
fi

tree_sums "$tmp/pkg1" | diff "$tmp/pkg1.sums" - || fail "something was written into the first package's tree"
tree_sums "$tmp/pkg2" | diff "$tmp/pkg2.sums" - || fail "something was written into the second package's tree"
echo "package: passed ($(basename "$deb"))"
