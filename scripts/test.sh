#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain build, then the Debian
# package built and run unpacked, then the Windows build under wine, then once under
# AddressSanitizer and UndefinedBehaviorSanitizer (built beside the tests under wine). SANITIZE=0
# skips the sanitizer pass, WINDOWS=0 the Windows one. The slow end-to-end runs of the installed
# program (labelled plain_build_only: kills, stalls and trickles of the server, the converter, the
# launcher) are timed and killed from outside, where the sanitizers see nothing the unit tests do
# not: they run in the plain pass only.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step's time is printed as it ends, for whoever keeps the run short.
run_began=$SECONDS
step() {
  local name=$1 began=$SECONDS
  shift
  "$@"
  printf 'test run: %s took %d s (%d s in all)\n' "$name" $((SECONDS - began)) $((SECONDS - run_began)) >&2
}
step "installing what is missing" scripts/install-deps.sh
# The walls between the folders first: it takes a second.
scripts/check-layers.sh
jobs=$(nproc)
# Work started at idle priority, in a session of its own, runs on what the passes leave of the
# processors while their tests wait on servers, time-outs, kills and wine; it ends with the run.
background_pids=()
# The session's scheduling group (autogroup) gets the lowest weight as well: without it the kernel
# shares the processors evenly between the sessions, whatever the priority of their processes.
in_background() { # log, command...
  local log=$1
  shift
  # shellcheck disable=SC2016 # the arguments are expanded by the inner shell
  setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null; exec chrt --idle 0 ionice -c 3 "$@"' \
    background "$@" >"$log" 2>&1 &
  background_pids+=($!)
  last_background=$!
}
finish() { wait "$1" || true; } # a failure shows again when the work is done or repeated in front
trap 'for pid in "${background_pids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done' EXIT
# The libraries for Windows (Qt above all: half an hour on two cores the first time, seconds once
# cached) are built from the start, beside the Linux passes. The Windows pass's own call of the
# script waits for that build (the cache's lock) and finishes or repeats whatever it left undone,
# with its errors, so that nothing is lost if it failed. Its output: build-windows-deps.log.
if [ "${WINDOWS:-1}" != 0 ]; then
  in_background build-windows-deps.log scripts/windows-deps.sh
  windows_libraries=$last_background
fi
# A compiler cache makes a second build of the same sources (a later run, CI with a kept cache) short.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The test builds keep line tables only (-g1): enough for a sanitizer's or a debugger's backtrace
# with files and lines, in three quarters of the build time and a fifth of the disk of full debug
# information.
lines_only=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
configure_pass() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCORVANE_WERROR=ON "${launcher[@]}" "${lines_only[@]}" "$@" >/dev/null
}
run_pass() {
  local dir=$1 ctest_options=$2
  shift 2
  configure_pass "$dir" "$@"
  step "building $dir" ninja -C "$dir" -j "$jobs"
  # shellcheck disable=SC2086 # the options are words
  (cd "$dir" && step "the tests of $dir" ctest --output-on-failure -j "$jobs" $ctest_options)
}
# The sanitizer build at -O1, the level AddressSanitizer's documentation advises: a third less build
# time than -O2, and fewer of the checked accesses optimised away.
sanitize_options=(-DCORVANE_SANITIZE=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
run_pass build-test "" -DCORVANE_SANITIZE=OFF
JOBS=$jobs step "the package" tests/e2e/package_test.sh build-package
# The Windows build, cross-built with mingw-w64 from Debian's sources (cached after the first
# time) and run under wine: its suites, the process code (batches, time limits, jobs), the
# launcher, Task Scheduler schedules, the installer, the tray notifications of unattended runs, and
# a run of list 7 byte-identical to the Linux program's with kills in the middle of the next one.
# WINDOWS=0 skips this pass.
sanitize_build=""
if [ "${WINDOWS:-1}" != 0 ]; then
  step "the libraries for Windows" scripts/windows-deps.sh >/dev/null
  finish "$windows_libraries" # ended by now: the call above waited for its lock
  CORVANE_JOBS=$jobs step "the Windows build" scripts/windows-build.sh build-windows-dist
  CORVANE_JOBS=$jobs step "the Windows suites" scripts/windows-test.sh build-windows
  # The sanitizer build goes on beside the other tests under wine (build-sanitize.log), not beside
  # the suites, whose window tests measure pauses of milliseconds; its pass below waits for it and
  # builds whatever is left, with the errors, if it failed.
  if [ "${SANITIZE:-1}" != 0 ]; then
    configure_pass build-sanitize "${sanitize_options[@]}"
    in_background build-sanitize.log ninja -C build-sanitize -j "$jobs"
    sanitize_build=$last_background
  fi
  step "the Windows process test" tests/windows/procs/run.sh build-windows-procs
  step "the Windows launcher test" tests/windows/launcher_test.sh build-windows
  step "the Windows schedule test" tests/windows/schedule_test.sh build-windows
  LINUX_BUILD_DIR=build-test step "the installer test" tests/windows/installer_test.sh build-windows-dist
  LINUX_BUILD_DIR=build-test step "the Windows notification test" tests/windows/notification_test.sh build-windows-dist
  step "the Windows end-to-end run" tests/windows/e2e_run_test.sh build-windows-dist build-test
fi
if [ "${SANITIZE:-1}" != 0 ]; then
  [ -z "$sanitize_build" ] || step "the sanitizer build beside the Windows tests, to its end" finish "$sanitize_build"
  (
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_pass build-sanitize "--label-exclude plain_build_only" "${sanitize_options[@]}"
  )
fi
