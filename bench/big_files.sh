#!/usr/bin/env bash
# Three issues whose Daily full files hold about 100 MB each against the same issues with about
# 1 MB each: the first run (full files fetched, local files written) and a second run (local files
# rebuilt from the Base copies) of each, alternately; peak memory by /usr/bin/time -v. The large
# files are the generated ones with their first row repeated after the heading, so that the update
# rows still overlap their end.
# Environment: BENCH_MB (100), BENCH_ROUNDS (3), BENCH_DIR, BENCH_BUILD.
. "$(dirname "$0")/lib.sh"
big_mb=${BENCH_MB:-100}
rounds=${BENCH_ROUNDS:-3}

build_and_install
"$tool" generate "$work/small" --issues 3 --since 2018 --seed 3 >/dev/null
cp -a "$work/small" "$work/big"
for f in "$work/big/corvanefiles/DataUS/"*Daily-CompositeStats.csv; do
    size=$(stat -c %s "$f")
    row=$(sed -n 2p "$f")
    copies=$(((big_mb * 1000000 - size) / (${#row} + 1)))
    { head -1 "$f"; awk -v r="$row" -v n="$copies" 'BEGIN { for (i = 0; i < n; i++) print r }'; tail -n +2 "$f"; } > "$f.new"
    mv "$f.new" "$f"
done
bytes() { cat "$1/corvanefiles/DataUS/"*Daily-CompositeStats.csv | wc -c; }
small_bytes=$(bytes "$work/small")
big_bytes=$(bytes "$work/big")

declare -A addresses
for size in small big; do
    serve "$work/$size"
    addresses[$size]=$address
    mv "$work/server.out" "$work/server-$size.out"
    pids+=("$server_pid")
done
trap 'kill "${pids[@]}" 2>/dev/null; cleanup' EXIT

# measured DIR N: one unattended run; sets $elapsed (seconds) and $peak (KB of peak resident memory).
measured() {
    printf '%s\r\n' "$2" > "$1/Feedlet/RunListNum.txt"
    local start end
    start=$(date +%s.%N)
    (cd "$1/Feedlet" && /usr/bin/time -v -o "$work/time.txt" ./corvanesync)
    end=$(date +%s.%N)
    elapsed=$(echo "$end - $start" | bc -l)
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
}

for f in first second; do for size in small big; do : > "$work/$f-$size.t"; : > "$work/$f-$size.m"; done; done
for round in $(seq "$rounds"); do
    for size in $( ((round % 2)) && echo "small big" || echo "big small"); do
        address=${addresses[$size]}
        fresh_install "$work/inst-$size" "AllUS,1"
        printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,0" "MonthlyInterval,0" \
            "QuarterlyInterval,0" > "$work/inst-$size/Feedlet/Download7.csv"
        sync
        measured "$work/inst-$size" 7
        echo "$elapsed" >> "$work/first-$size.t"; echo "$peak" >> "$work/first-$size.m"
        sync
        measured "$work/inst-$size" 7
        echo "$elapsed" >> "$work/second-$size.t"; echo "$peak" >> "$work/second-$size.m"
    done
    echo "round $round: first run $(fmt "$(tail -1 "$work/first-small.t")") s / $(fmt "$(tail -1 "$work/first-big.t")") s," \
        "second run $(fmt "$(tail -1 "$work/second-small.t")") s / $(fmt "$(tail -1 "$work/second-big.t")") s"
done
cmp -s "$work/big/corvanefiles/DataUS/SP500Daily-CompositeStats.csv" "$work/inst-big/CSVFiles/Daily/\$SPX.csv" ||
    echo "note: the large \$SPX.csv differs from the served full file" >&2
mb() { echo "$1 / 1000000" | bc -l; }
pauses=$(pause_seconds 1 3)
summary=""
for f in first second; do
    ts=$(median < "$work/$f-small.t"); tb=$(median < "$work/$f-big.t")
    ms=$(median < "$work/$f-small.m"); mbig=$(median < "$work/$f-big.m")
    echo "$f run: $(fmt "$(mb "$small_bytes")") MB in $(fmt "$ts") s, peak $((ms / 1024)) MB;" \
        "$(fmt "$(mb "$big_bytes")") MB in $(fmt "$tb") s, peak $((mbig / 1024)) MB"
    summary+="$f run: time x$(fmt "$(echo "($tb - $pauses) / ($ts - $pauses)" | bc -l)")"
    summary+=" for bytes x$(fmt "$(echo "$big_bytes / $small_bytes" | bc -l)"),"
    summary+=" $(fmt "$(echo "($big_bytes - $small_bytes) / 1000000 / ($tb - $ts)" | bc -l)") MB/s added,"
    summary+=" peak memory +$(((mbig - ms) / 1024)) MB; "
done
echo "pauses by the run's numbers: $(fmt "$pauses") s (subtracted in the time ratios)"
echo "big_files: ${summary%; }"
