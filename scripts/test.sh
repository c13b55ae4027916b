#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain build, then the Debian
# package built and run unpacked, then once under AddressSanitizer and UndefinedBehaviorSanitizer.
# SANITIZE=0 skips the last pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
run_pass() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCORVANE_WERROR=ON "$@" >/dev/null
  ninja -C "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}
run_pass build-test -DCORVANE_SANITIZE=OFF
JOBS=$jobs tests/e2e/package_test.sh build-package
if [ "${SANITIZE:-1}" != 0 ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_pass build-sanitize -DCORVANE_SANITIZE=ON
fi
