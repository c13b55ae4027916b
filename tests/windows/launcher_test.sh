#!/usr/bin/env bash
# The Windows launcher corvanesync-run.exe under wine: it refuses list numbers outside 1 to 9 with
# status 2, shows its version, writes "N\r\n" into RunListNum.txt (replaced whole) and starts the
# program in its installation, passes on the program's standard error and exit status (also the
# status the program announces before a box), takes back a number the program did not take, and lets
# one launcher run at a time (status 75). First against the installed program, then against a
# stand-in program (tests/windows/procs/standin.cpp, built here) that plays each of those cases.
# Usage: tests/windows/launcher_test.sh BUILD_DIR   (the Windows build; wine is `wine`)
#        tests/windows/launcher_test.sh --launcher FILE   (the stand-in cases only, for that launcher)
set -u
only_launcher=""
if [ "${1:-}" = --launcher ]; then
    only_launcher=$(realpath "$2") || exit 1
else
    build_dir=$(cd "$1" && pwd) || exit 1
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
root=$(mktemp -d)
# shellcheck source=../../scripts/wine-prefix.sh
source "$(dirname "$0")/../../scripts/wine-prefix.sh"
export WINEPREFIX=${CORVANE_WINEPREFIX:-$root/wineprefix}
cleanup() {
    [ "$WINEPREFIX" = "$root/wineprefix" ] && wineserver -k 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$root/err" ] && cat "$root/err"; exit 1; }
wine_prefix "$WINEPREFIX" || fail "no wine prefix $WINEPREFIX"
# Lines as the launcher writes them, without their CR.
text() { tr -d '\r' < "$1"; }
run_launcher() { # launcher, arguments...: run from /, as a scheduler starts it; status in $status
    local launcher=$1
    shift
    (cd / && timeout 60 wine "$launcher" "$@") > "$root/out" 2> "$root/err"
    status=$?
}

# Numbers outside 1 to 9 and wrong argument counts: status 2, a message, RunListNum.txt left alone.
check_refusals() { # launcher, its installation
    local launcher=$1 feedlet=$2
    printf '0\r\n' > "$feedlet/RunListNum.txt"
    for bad in 0 10 -1 abc 1x " 3" ""; do
        run_launcher "$launcher" "$bad"
        [ "$status" -eq 2 ] || fail "'$bad' gave status $status instead of 2"
        [ "$(text "$root/err")" = "corvanesync-run: '$bad' is not a list number; N must be a number from 1 to 9" ] ||
            fail "'$bad' was refused with another message"
        [ -s "$root/out" ] && fail "'$bad' wrote to standard output"
    done
    run_launcher "$launcher"
    [ "$status" -eq 2 ] || fail "no argument gave status $status instead of 2"
    grep -q '^usage: corvanesync-run N' "$root/err" || fail "no argument showed no usage"
    run_launcher "$launcher" 1 2
    [ "$status" -eq 2 ] || fail "two arguments gave status $status instead of 2"
    [ "$(text "$feedlet/RunListNum.txt")" = "0" ] || fail "a refused number changed RunListNum.txt"
}

# ---- the installed program ----
if [ -z "$only_launcher" ]; then
cmake --install "$build_dir" --prefix "$root/installed" >/dev/null || fail "cmake --install"
# The installed build holds the programs only: the Qt DLLs and the posix thread DLL are found
# through WINEPATH, from the libraries the build was made with.
prefix=$(sed -n 's/^CORVANE_WINDOWS_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
WINEPATH="$(winepath -w "$prefix/bin" 2>/dev/null);$(winepath -w /usr/x86_64-w64-mingw32/lib 2>/dev/null)"
export WINEPATH
feedlet=$root/installed/Feedlet
launcher=$feedlet/corvanesync-run.exe
[ -f "$launcher" ] || fail "the installation has no corvanesync-run.exe"
[ -f "$feedlet/corvanesync.exe" ] || fail "the installation has no corvanesync.exe"

check_refusals "$launcher" "$feedlet"

run_launcher "$launcher" --version
[ "$status" -eq 0 ] || fail "--version gave status $status"
version=$(timeout 60 wine "$feedlet/corvanesync.exe" --version | tr -d '\r')
[ "$(text "$root/out")" = "corvanesync-run (CorvaneSync) ${version##* }" ] ||
    fail "--version showed '$(text "$root/out")' for the program's '$version'"

# List 9 runs nothing: the program takes the number, ends with 0, and the launcher with it.
run_launcher "$launcher" 9
[ "$status" -eq 0 ] || fail "list 9 gave status $status instead of 0"
[ "$(text "$feedlet/RunListNum.txt")" = "0" ] || fail "RunListNum.txt holds '$(text "$feedlet/RunListNum.txt")' after list 9"
for leftover in "$feedlet"/.RunListNum.txt.*; do
    [ -e "$leftover" ] && fail "the launcher left a temporary file $leftover"
done

else
    launcher=$only_launcher
fi

# ---- the stand-in program ----
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -o "$root/standin.exe" \
    "$source_dir/tests/windows/procs/standin.cpp" -lshell32 || fail "the stand-in does not build"
standin="$root/Stand In/Feedlet"
mkdir -p "$standin"
cp "$launcher" "$standin/corvanesync-run.exe"
cp "$root/standin.exe" "$standin/corvanesync.exe"
launcher=$standin/corvanesync-run.exe
[ -n "$only_launcher" ] && check_refusals "$launcher" "$standin"
run_launcher "$launcher" --version
[ "$status" -eq 0 ] && [ "$(text "$root/out")" = "corvanesync-run (CorvaneSync) 5.1.7" ] ||
    fail "--version gave status $status and '$(text "$root/out")' for the stand-in's 5.1.7"

# The program's exit status comes through; it found "N\r\n" in RunListNum.txt of its current directory.
for case in "1 0" "2 1" "3 3" "7 4"; do
    set -- $case
    rm -f "$standin/seen.txt"
    CORVANE_STANDIN="exit $2" run_launcher "$launcher" "$1"
    [ "$status" -eq "$2" ] || fail "list $1 with a program ending with $2 gave status $status"
    [ "$(od -An -c "$standin/seen.txt" | tr -s ' ')" = "$(printf '%s\r\n' "$1" | od -An -c | tr -s ' ')" ] ||
        fail "the program found '$(od -An -c "$standin/seen.txt")' in RunListNum.txt instead of '$1\\r\\n'"
    [ "$(text "$standin/RunListNum.txt")" = "0" ] || fail "RunListNum.txt was not taken"
done

# A program that ends without taking the number leaves it to the launcher, which takes it back.
CORVANE_STANDIN="leave 1" run_launcher "$launcher" 5
[ "$status" -eq 1 ] || fail "a program that left the number gave status $status instead of 1"
[ "$(od -An -c "$standin/RunListNum.txt" | tr -s ' ')" = "$(printf '0\r\n' | od -An -c | tr -s ' ')" ] ||
    fail "the number left behind was not taken back"

# The program's standard error comes through.
CORVANE_STANDIN="say" run_launcher "$launcher" 2
[ "$status" -eq 0 ] || fail "the program that spoke gave status $status"
grep -q "^CorvaneSync: a line on standard error" "$root/err" || fail "the program's standard error did not come through"

# The status the program announces before a box ends the launcher while the box waits.
started=$(date +%s)
CORVANE_STANDIN="announce 3" run_launcher "$launcher" 2
[ "$status" -eq 3 ] || fail "the announced status gave $status instead of 3"
[ $(($(date +%s) - started)) -lt 15 ] || fail "the launcher waited for the program after its announcement"

# While another launcher of the installation runs (its program has not taken the number yet), a
# second one refuses with 75 and leaves the number alone.
rm -f "$standin/seen.txt"
(cd / && CORVANE_STANDIN="hold 6 4" timeout 60 wine "$launcher" 6) > /dev/null 2> "$root/first.err" &
first=$!
for _ in $(seq 200); do [ -e "$standin/seen.txt" ] && break; sleep 0.1; done
[ -e "$standin/seen.txt" ] || fail "the first launcher's program did not start"
run_launcher "$launcher" 2
[ "$status" -eq 75 ] || fail "a second launcher gave status $status instead of 75"
[ "$(text "$root/err")" = "corvanesync-run: another unattended run of this installation is in progress" ] ||
    fail "a second launcher said something else"
[ "$(text "$standin/RunListNum.txt")" = "6" ] || fail "a second launcher changed RunListNum.txt"
wait "$first"
status=$?
[ "$status" -eq 4 ] || fail "the first launcher gave status $status instead of 4"

# Without the program beside it the launcher ends with 1 and says so.
rm "$standin/corvanesync.exe"
run_launcher "$launcher" 3
[ "$status" -eq 1 ] || fail "a missing program gave status $status instead of 1"
grep -q "corvanesync.exe is missing" "$root/err" || fail "a missing program was not named"
echo "windows launcher: passed"
