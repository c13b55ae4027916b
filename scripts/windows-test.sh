#!/usr/bin/env bash
# Builds the Windows build (as scripts/windows-build.sh configures it) and runs its GoogleTest and
# QtTest suites under wine, each suite as one wine process (a wine start costs about two seconds;
# the download suite, which mostly waits, as four shards beside the others), the window tests
# offscreen. Wine's own start-up messages are kept out (WINEDEBUG=-all, a wine
# prefix of the build's own). Reports each suite, its failed tests, the tests skipped on Windows
# with their reasons and the test files the Windows build leaves out; exits non-zero on any failure.
# Usage: scripts/windows-test.sh [BUILD_DIR]   (default build-windows/)
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build-windows}" && cd "${1:-$root/build-windows}" && pwd)
jobs=${CORVANE_JOBS:-6}

say() { printf 'windows-test: %s\n' "$*"; }

prefix=$("$root/scripts/windows-deps.sh" | tail -n 1)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCORVANE_WINDOWS_PREFIX="$prefix" -DCORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_LAYOUT=portable "${launcher[@]}" >/dev/null
ninja -C "$build" -j"$jobs" >/dev/null

# shellcheck source=wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
wine_prefix "$build/wineprefix" || { say "no wine prefix $build/wineprefix"; exit 1; }
# The Qt DLLs and the posix thread DLL are found through WINEPATH.
WINEPATH="$(winepath -w "$prefix/bin");$(winepath -w "/usr/x86_64-w64-mingw32/lib")"
export WINEPATH
# The regional formats the tests of the real formats expect, as on Linux; UTF-8 file names on the
# Linux side, so that wine can give files names outside ASCII.
export LC_ALL=C.UTF-8
# The offscreen platform of the Windows Qt takes its fonts from the Qt prefix's lib/fonts (Windows
# has no font configuration for it): the window tests get the free fonts they have on Linux, which
# scale as a Windows desktop's do. Without them the text measures the same at every size.
fonts=$prefix/lib/fonts
if [ ! -f "$fonts/DejaVuSans.ttf" ]; then
  mkdir -p "$fonts"
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$fonts/"
fi
# The offscreen screen of the window tests: a common desktop's 1920 by 1080, as on Linux.
screens=$build/tests/window/offscreen-screens.json

logs=$build/windows-test-logs
rm -rf "$logs"
mkdir -p "$logs"
mapfile -t suites < <(find "$build/tests" -name 'test_*.exe' | sort)
((${#suites[@]})) || { say "no test programs under $build/tests"; exit 1; }

failed_suites=()
# Reports one suite: its counts, its failed tests, and every test skipped on Windows with its reason.
report() { # suite, status, seconds, log
  local suite=$1 status=$2 took=$3 log=$4 counts
  tr -d '\r' <"$log" >"$log.txt" && mv "$log.txt" "$log"
  if [ "$suite" = test_window ]; then
    # QtTest: one "Totals:" line per test class.
    counts=$(awk '/^Totals:/ {p += $2; f += $4; s += $6} END {printf "%d passed, %d failed, %d skipped", p, f, s}' "$log")
  else
    # GoogleTest: one summary per process (a suite run in shards has one per shard).
    counts=$(awk '/^\[  PASSED  \] [0-9]+ tests?\./ {p += $4}
                  /^\[  SKIPPED \] [0-9]+ tests?, listed below:/ {s += $4}
                  /^ *[0-9]+ FAILED TESTS?$/ {f += $1}
                  END {printf "%d passed, %d failed, %d skipped", p, f, s}' "$log")
  fi
  if ((status == 0)); then
    say "$suite: passed in ${took} s ($counts)"
  else
    failed_suites+=("$suite")
    ((status == 124)) && counts="timed out after 900 s; $counts"
    say "$suite: FAILED with status $status in ${took} s ($counts); log $log"
    grep -E '^\[  FAILED  \] [A-Za-z].* \([0-9]+ ms\)$|^FAIL! ' "$log" | sed 's/^/    /' || true
  fi
  if [ "$suite" = test_window ]; then
    grep -E '^SKIP   : ' "$log" | sed 's/^/    /' || true
  else
    awk '/: Skipped$/ {getline reason; pending = reason; next}
         /^\[  SKIPPED \] [A-Za-z]/ && pending != "" {sub(/ \([0-9]+ ms\)$/, "", $0); print "    " $0 ": " pending; pending = ""}' \
      "$log"
  fi
}
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}'; }

# The download suite spends most of its time waiting on servers it stalls and time-outs it lets
# run out: it runs in four shards at once (GoogleTest's own sharding, each case in one shard),
# beside the other suites, which run one after the other. The window suite runs first and alone:
# it measures pauses of a few milliseconds, which load beside it would stretch.
sharded=test_download
shards=4
shard_pids=()
start_shards() {
  local program
  for program in "${suites[@]}"; do
    [ "$(basename "$program" .exe)" = "$sharded" ] || continue
    sharded_start=$(date +%s.%N)
    for ((shard = 0; shard < shards; ++shard)); do
      (cd "$(dirname "$program")" &&
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard timeout 900 wine "$program" \
          >"$logs/$sharded.shard$shard.log" 2>&1) &
      shard_pids+=($!)
    done
  done
  shards_started=1
}
shards_started=""
ordered=()
for program in "${suites[@]}"; do
  if [ "$(basename "$program" .exe)" = test_window ]; then ordered=("$program" "${ordered[@]}"); else ordered+=("$program"); fi
done

for program in "${ordered[@]}"; do
  suite=$(basename "$program" .exe)
  [ "$suite" = "$sharded" ] && continue
  [ "$suite" = test_window ] || [ -n "$shards_started" ] || start_shards
  log=$logs/$suite.log
  # Wine keeps the QT_ variables of Linux from Windows programs: the window tests are given their
  # platform on the command line (the screens file by its path on the current drive, Z:, since a
  # drive's colon would end the option), and write each class's report to a file of its own
  # (QtTest's standard output does not reach a pipe under wine).
  arguments=()
  reports=$logs/$suite.reports
  if [ "$suite" = test_window ]; then
    arguments=(-platform "offscreen:configfile=$screens")
    mkdir -p "$reports"
    export CORVANE_QTTEST_OUTPUT_DIR=$(winepath -w "$reports")
  fi
  start=$(date +%s.%N)
  status=0
  (cd "$(dirname "$program")" && timeout 900 wine "$program" "${arguments[@]}" >"$log" 2>&1) || status=$?
  unset CORVANE_QTTEST_OUTPUT_DIR
  if [ -d "$reports" ]; then
    cat "$reports"/*.txt >>"$log" 2>/dev/null || true
    rm -rf "$reports"
  fi
  report "$suite" "$status" "$(seconds_since "$start")" "$log"
done

[ -n "$shards_started" ] || start_shards
if ((${#shard_pids[@]})); then
  status=0
  for pid in "${shard_pids[@]}"; do
    shard_status=0
    wait "$pid" || shard_status=$?
    ((status != 0)) || status=$shard_status
  done
  took=$(seconds_since "$sharded_start")
  cat "$logs/$sharded".shard*.log >"$logs/$sharded.log"
  report "$sharded" "$status" "$took" "$logs/$sharded.log"
fi

if [ -s "$build/windows-skipped-tests.txt" ]; then
  say "test files the Windows build leaves out:"
  sed 's/^/    /' "$build/windows-skipped-tests.txt"
fi
if ((${#failed_suites[@]})); then
  say "failed: ${failed_suites[*]}"
  exit 1
fi
say "all ${#suites[@]} suites passed"
