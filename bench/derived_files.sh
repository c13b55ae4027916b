#!/bin/bash
# Derived-files benchmark (not run by CI): single statistic files of all 34 statistics and price
# files of all five kinds, with their converter lines, for ISSUES issues (500) and the four periods
# of ROWS rows each (250), made by the program's own procedures (bench_derived_files) and by an awk
# script from the same data files. Checks that both wrote the same bytes; the last line gives both
# times and the ratio. Usage: bench/derived_files.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
issues=${ISSUES:-500}
rows=${ROWS:-250}
driver=$build/bench/derived_files/bench_derived_files
[ -x "$driver" ] || { echo "build $driver first (ninja -C $build bench_derived_files)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prog=$work/program
ref=$work/awk
periods="Daily Weekly Monthly Quarterly"
stats="UpTrends NewUpTrends DownTrends NewDownTrends Advances Declines Unchanged Traded UpVolume DownVolume
TotalVolume NewHighs NewHighs1stDay NewLows NewLows1stDay QNewHighs QNewHighs1stDay QNewLows QNewLows1stDay
Above200ma Below200ma Equal200ma Above30ma Below30ma Equal30ma Above18ma Below18ma Equal18ma Above9ma Below9ma
Equal9ma Above4ma Below4ma Equal4ma"
kinds="PX PxEqWt PxFile1 PxFile2 PxFile3"
for period in $periods; do
    mkdir -p "$prog/CSVFiles/$period" "$prog/MS/$period"
    for s in $stats; do mkdir -p "$ref/CSVFiles/$s/$period"; done
    for k in $kinds; do mkdir -p "$ref/CSVFiles/$k/$period"; done
done
mkdir -p "$prog/Feedlet" "$prog/Lists" "$ref/Lists"

echo "generating $issues issues x 4 periods x $rows rows ..." >&2
awk -v ROOT="$prog" -v ISSUES="$issues" -v ROWS="$rows" -f "$here/derived_files_data.awk"
files=()
for period in $periods; do
    while IFS=, read -r _ symbol; do files+=("$prog/CSVFiles/$period/${symbol%$'\r'}.csv"); done < "$prog/Masterfile2.csv"
done
echo "data: $(du -sh "$prog/CSVFiles" | cut -f1) in ${#files[@]} files" >&2
# Both runs find the data files in the page cache.
cat "${files[@]}" > /dev/null

program_seconds=$("$driver" "$prog")
start=$(date +%s.%N)
awk -v OUT="$ref" -v PROG="$prog" -f "$here/derived_files.awk" "$prog/Masterfile2.csv" "${files[@]}"
awk_seconds=$(echo "$(date +%s.%N) - $start" | bc)

# The same bytes from both.
for s in $stats $kinds; do
    diff -r "$prog/CSVFiles/$s" "$ref/CSVFiles/$s" > "$work/diff" ||
        { echo "the files of $s differ:" >&2; head -5 "$work/diff" >&2; exit 1; }
done
for b in MakePxFiles MakeEqWtPxFiles MakeFile1PxFiles MakeFile2PxFiles MakeFile3PxFiles; do
    cmp -s "$prog/Lists/$b.bat" "$ref/Lists/$b.bat" || { echo "$b.bat differs" >&2; exit 1; }
done
count=$(find "$prog/CSVFiles" -mindepth 3 -name '*.csv' | wc -l)
echo "$count derived files, identical from both" >&2
printf 'derived files: program %.2f s, awk %.2f s, ratio %.2f (target <= 0.50)\n' "$program_seconds" "$awk_seconds" \
    "$(echo "$program_seconds / $awk_seconds" | bc -l)"
