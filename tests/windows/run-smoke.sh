#!/usr/bin/env bash
# Builds tests/windows/smoke for 64-bit Windows against the libraries of scripts/windows-deps.sh and runs
# it under wine with Qt's offscreen platform. Usage: tests/windows/run-smoke.sh [build directory]
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-windows-smoke}
prefix=$("$root/scripts/windows-deps.sh" | tail -n 1)
[ -d "$prefix/lib/cmake/Qt6" ] || { echo "run-smoke: no Qt under '$prefix'" >&2; exit 1; }

cmake -S "$root/tests/windows/smoke" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCORVANE_WINDOWS_PREFIX="$prefix" >/dev/null
ninja -C "$build" >/dev/null

# A wine prefix of its own, made without the browser and .NET installers wine would offer.
# shellcheck source=../../scripts/wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
wine_prefix "$build/wineprefix"
# The Qt DLLs and the posix thread DLL are found through WINEPATH; the plugins beside Qt's own folder.
WINEPATH="$(winepath -w "$prefix/bin");$(winepath -w /usr/x86_64-w64-mingw32/lib)"
export WINEPATH
status=0
wine "$build/corvane_windows_smoke.exe" -platform offscreen || status=$?
echo "run-smoke: smoke program exit status $status"
test_status=0
wine "$build/corvane_windows_threads_test.exe" || test_status=$?
echo "run-smoke: GoogleTest exit status $test_status"
((status == 0 && test_status == 0))
