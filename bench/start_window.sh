#!/usr/bin/env bash
# Start to the window shown: the program's interactive start on a fresh installation that logs in
# to the demo server (its start-up fetches the master file), against a bare Qt Widgets window
# built the same way (bench/bare_window), alternately, under the offscreen platform. A window
# counts as shown when the platform reports the first size hints of a shown window on standard
# error; the process is then ended.
# Environment: BENCH_ROUNDS (20), BENCH_DIR, BENCH_BUILD.
. "$(dirname "$0")/lib.sh"
rounds=${BENCH_ROUNDS:-20}

build_and_install
bare_build=${BENCH_BUILD:-$repo/build-bench}-bare
cmake -S "$repo/bench/bare_window" -B "$bare_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$bare_build" >/dev/null
"$tool" generate "$work/service" --issues 100 --since 2018 --seed 1 >/dev/null
serve "$work/service"
fresh_install "$work/inst" "AllUS,1"
echo 0 > "$work/inst/Feedlet/RunListNum.txt"

# until_shown DIR PROGRAM: starts it in DIR and sets $elapsed to the seconds until its window shows.
until_shown() {
    local start shown pid
    rm -f "$work/stderr.fifo"
    mkfifo "$work/stderr.fifo"
    start=$(date +%s.%N)
    (cd "$1" && exec "$2" 2>"$work/stderr.fifo" >/dev/null) &
    pid=$!
    shown=""
    while IFS= read -r line; do
        if [[ $line == *propagateSizeHints* ]]; then
            shown=$(date +%s.%N)
            break
        fi
    done < "$work/stderr.fifo"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$shown" ] || { echo "no window shown by $2" >&2; exit 1; }
    elapsed=$(echo "$shown - $start" | bc -l)
}

: > "$work/program.t"; : > "$work/bare.t"
for round in $(seq "$rounds"); do
    for side in $( ((round % 2)) && echo "program bare" || echo "bare program"); do
        case $side in
        program) echo 0 > "$work/inst/Feedlet/RunListNum.txt"; until_shown "$work/inst/Feedlet" ./corvanesync ;;
        bare) until_shown "$work" "$bare_build/bare_window" ;;
        esac
        echo "$elapsed" >> "$work/$side.t"
    done
done
program=$(median < "$work/program.t")
bare=$(median < "$work/bare.t")
echo "medians of $rounds rounds (no pauses in a start)"
echo "start_window: program $(fmt "$(echo "$program * 1000" | bc -l)") ms, bare Qt window" \
    "$(fmt "$(echo "$bare * 1000" | bc -l)") ms, ratio $(fmt "$(echo "$program / $bare" | bc -l)")"
