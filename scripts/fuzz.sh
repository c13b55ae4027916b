#!/usr/bin/env bash
# Builds the libFuzzer targets of the program's readers with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/, seeds them from a generated data set and runs each
# for FUZZ_SECONDS (default 60). Crashes land in build-fuzz/artifacts/<target>/; the script ends
# with status 1 when any target found one. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
# Absolute paths: the targets of the window's readers change the current directory.
dir=$PWD/build-fuzz
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzz.sh needs clang and libFuzzer: apt-get install clang libclang-rt-14-dev" >&2
  exit 2
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF \
  -DCORVANE_FUZZ=ON -DCORVANE_SANITIZE=ON >/dev/null
ninja -C "$dir" -j "${FUZZ_BUILD_JOBS:-8}" fuzz_targets corvanefiles-server

# Seeds: the files of a small generated data set, and hand-written lines where the data set has none.
seeds=$dir/seeds
rm -rf "$seeds" && mkdir -p "$seeds"
ASAN_OPTIONS=detect_leaks=0 "$dir/tools/corvanefiles-server/corvanefiles-server" generate "$seeds/data" --issues 16 \
  --since 2026 >/dev/null
set_dir=$seeds/data/corvanefiles/data
for t in field_reader update_rows batch_lines settings_file list_file master_file system_messages; do
  mkdir -p "$seeds/$t"
done
cp "$set_dir/Masterfile2.csv" "$set_dir/CVCSV_System.txt" "$set_dir/Update-Quarterly.csv" "$seeds/master_file/"
head -c 4000 "$set_dir/DJ30Monthly-CompositeStats.csv" > "$seeds/field_reader/monthly.csv"
for f in Masterfile2.csv CVCSV_System.txt; do printf '\001' | cat - "$set_dir/$f" > "$seeds/field_reader/$f"; done
{ echo DJ30; head -c 6000 "$set_dir/Update-Quarterly.csv"; } > "$seeds/update_rows/quarterly"
{ echo PY; head -c 6000 "$set_dir/Update-Monthly.csv"; } > "$seeds/update_rows/second-key-form"
printf '%s\r\n' 'PxFiles -f "/data/PX/SPY.csv" -r fileReplace -o "/ms/PX/"' > "$seeds/batch_lines/pxfiles"
printf '%s\r\n' 'Call Complete.exe' > "$seeds/batch_lines/complete"
printf '%s\r\n' "UserName,demo" "Password,secret" "IPAddress,127.0.0.1:8080" "PathToDataFiles,CSVFiles/" \
  "AllUS,1" "Plus,0" "RetryNumber,3" "DownloadCompleteMessageYes,False" "SystemMessagesYes,True" \
  "Advances,1" "Declines,0" > "$seeds/settings_file/settings"
printf '%s\r\n' "Yahoo,Yahoo" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,0" "QuarterlyInterval,0" \
  "Dow Jones Industrial Average (INDU),\$INDU" "SPDR S&P 500 ETF (SPY),SPY" > "$seeds/list_file/list1"
{ printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" "QuarterlyInterval,1"
  cat "$set_dir/Masterfile2.csv"; } > "$seeds/list_file/list7"
cp "$set_dir/CVCSV_System.txt" "$seeds/system_messages/"
printf '1\r\n  https://corvanefiles.example/offer  \r\nWelcome to CorvaneSync 4.2\r\nexit\r\nafter\r\n' \
  > "$seeds/system_messages/offer"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for t in field_reader update_rows batch_lines settings_file list_file master_file system_messages; do
  corpus=$dir/corpus/$t artifacts=$dir/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  echo "== fuzz_$t for $seconds s"
  if ! "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$seeds/$t" > "$dir/fuzz_$t.log" 2>&1; then
    failed+=("$t")
    echo "   found a fault: $(ls "$artifacts" | head -3 | tr '\n' ' ') (log: $dir/fuzz_$t.log)"
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$dir/fuzz_$t.log" | tr '\n' ' '
    echo
  fi
done
if ((${#failed[@]})); then
  echo "Faults found by: ${failed[*]}"
  exit 1
fi
echo "No crash, hang or sanitizer report."
