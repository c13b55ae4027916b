#!/usr/bin/env bash
# Builds the Windows process code (batch runner, command runner) with its test program and the
# stand-in program for 64-bit Windows, and runs the test under wine in a wine prefix of its own.
# Usage: tests/windows/procs/run.sh [build directory]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build-windows-procs}
mkdir -p "$build"
build=$(cd "$build" && pwd)
cxx="x86_64-w64-mingw32-g++-posix -std=c++20 -Wall -Wextra -Wpedantic -Werror -O1 -I$root -static"
$cxx -o "$build/standin.exe" "$root/tests/windows/procs/standin.cpp" -lshell32
$cxx -o "$build/process_test.exe" "$root/tests/windows/procs/process_test.cpp" \
    "$root/platform/win32/win32_process_runner.cpp" "$root/platform/win32/win32_command_runner.cpp" \
    "$root/platform/win32/win32_spawn.cpp" "$root/platform/common/batch_lines.cpp" \
    "$root/platform/common/windows_command_line.cpp" -lshell32

# shellcheck source=../../../scripts/wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
wine_prefix "$build/wineprefix"
status=0
wine "$build/process_test.exe" "$(winepath -w "$build/standin.exe")" || status=$?
# Nothing the test started stays behind: a process left suspended in no job (which wine does not
# show to the test itself) keeps the prefix's server running.
if ! timeout 30 wineserver -w; then
    echo "FAIL: processes the test started still run half a minute after it ended"
    wineserver -k
    status=1
fi
# Once, two of wine's loaders for the converters of "program end while starting" stayed behind
# after the server had ended: never connected to it, so no Windows process, and reading a pipe of
# their own for good. Whatever is left of the prefix is ended and named, so that it cannot hold the
# test run's output open.
for proc in /proc/[0-9]*; do
    [ "${proc#/proc/}" = $$ ] && continue
    if grep -qxzF "WINEPREFIX=$WINEPREFIX" "$proc/environ" 2>/dev/null; then
        echo "NOTE: wine left behind after the server ended: $(tr '\0' ' ' < "$proc/cmdline" 2>/dev/null)"
        kill -9 "${proc#/proc/}" 2>/dev/null
    fi
done
exit "$status"
