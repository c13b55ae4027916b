#!/bin/bash
# Data status benchmark (not run by CI): FILES copies (2000) of one generated Daily data file of
# YEARS years (20), summarized as the Data Status page does (bench_data_status: last rows alone,
# the summary without and with row counts, and again with the counts kept), against `tail -n 1`
# over the same files. The copies take FILES times about 1.7 MB in a temporary directory.
# Usage: bench/data_status.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
files=${FILES:-2000}
years=${YEARS:-20}
driver=$build/bench/data_status/bench_data_status
tool=$build/tools/corvanefiles-server/corvanefiles-server
[ -x "$driver" ] && [ -x "$tool" ] || { echo "build $driver and $tool first" >&2; exit 1; }
work=$(mktemp -d /var/tmp/corvane-status.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$tool" generate "$work/set" --issues 1 --since $(( $(date +%Y) - years )) --seed 3 >/dev/null
source_file=$work/set/corvanefiles/data/DJ30Daily-CompositeStats.csv
mkdir "$work/files"
for i in $(seq 1 "$files"); do cp "$source_file" "$work/files/I$i.csv"; done
echo "$files files of $(stat -c %s "$source_file") bytes, $(( $(wc -l < "$source_file") - 1 )) rows each"
cat "$work/files/"*.csv > /dev/null # the files in the page cache, for every reader alike
"$driver" "$work/files"
start=$(date +%s.%N)
for f in "$work/files/"*.csv; do tail -n 1 "$f"; done > "$work/tails.txt"
end=$(date +%s.%N)
echo "tail -n 1, one process per file: $(echo "$end - $start" | bc) s"
start=$(date +%s.%N)
tail -q -n 1 "$work/files/"*.csv > "$work/tails.txt"
end=$(date +%s.%N)
echo "tail -q -n 1 over all files in one process: $(echo "$end - $start" | bc) s"
