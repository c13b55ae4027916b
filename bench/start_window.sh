#!/usr/bin/env bash
# Start to the window shown: the program's interactive start on a fresh installation that logs in
# to the demo server (its start-up fetches the master file and checks the lists against it), against a bare Qt Widgets window
# built the same way (bench/bare_window), alternately, on a virtual display (Xvfb); each process is
# ended once its window is mapped.
# Environment: BENCH_ROUNDS (20), BENCH_NO_SERVER, BENCH_DIR, BENCH_BUILD.
. "$(dirname "$0")/lib.sh"
rounds=${BENCH_ROUNDS:-20}

build_and_install
bare_build=${BENCH_BUILD:-$repo/build-bench}-bare
cmake -S "$repo/bench/bare_window" -B "$bare_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$bare_build" >/dev/null
"$tool" generate "$work/service" --issues 100 --since 2018 --seed 1 >/dev/null
serve "$work/service"
# A virtual display of its own.
Xvfb :57 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; cleanup' EXIT
export DISPLAY=:57
unset QT_QPA_PLATFORM
sleep 1
fresh_install "$work/inst" "AllUS,1"
# The master file of an earlier start: the start-up's fetch then finds no change to report in a box.
cp "$work/service/corvanefiles/DataUS/MasterfileUS.csv" "$work/inst/"
# BENCH_NO_SERVER=1: no server address, so that the start-up makes no request (to see its share).
if [ -n "${BENCH_NO_SERVER:-}" ]; then
    sed -i '/^IPAddress,/d' "$work/inst/Feedlet/Feedlet.ini"
fi

# until_shown DIR PROGRAM TITLE: starts it in DIR and sets $elapsed to the seconds until a window
# with the title is mapped on the virtual display (polled with xdotool, a few milliseconds apart).
until_shown() {
    local start shown="" pid
    start=$(date +%s.%N)
    (cd "$1" && exec "$2" >/dev/null 2>&1) &
    pid=$!
    for _ in $(seq 3000); do
        if xdotool search --onlyvisible --name "$3" >/dev/null 2>&1; then
            shown=$(date +%s.%N)
            break
        fi
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$shown" ] || { echo "no window shown by $2" >&2; exit 1; }
    elapsed=$(echo "$shown - $start" | bc -l)
}

: > "$work/program.t"; : > "$work/bare.t"
for round in $(seq "$rounds"); do
    for side in $( ((round % 2)) && echo "program bare" || echo "bare program"); do
        case $side in
        program)
            echo 0 > "$work/inst/Feedlet/RunListNum.txt"
            until_shown "$work/inst/Feedlet" ./corvanesync "CorvaneSync for CorvaneFiles"
            ;;
        bare) until_shown "$work" "$bare_build/bare_window" "Bare Qt Window" ;;
        esac
        echo "$elapsed" >> "$work/$side.t"
    done
done
program=$(median < "$work/program.t")
bare=$(median < "$work/bare.t")
echo "medians of $rounds rounds (no pauses in a start)"
echo "start_window: program $(fmt "$(echo "$program * 1000" | bc -l)") ms, bare Qt window" \
    "$(fmt "$(echo "$bare * 1000" | bc -l)") ms, ratio $(fmt "$(echo "$program / $bare" | bc -l)")"
