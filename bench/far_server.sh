#!/usr/bin/env bash
# The first "All Periods" run of a fresh installation from a far server: the demo service with
# every answer BENCH_LATENCY ms (50) away, against curl fetching the same URLs over one connection
# and `curl --parallel --parallel-max 4`, both asking for compressed answers as the program does,
# timed alternately; and the bytes on the wire of the program's run against the same files fetched
# without compression.
# Environment: BENCH_ISSUES (500), BENCH_ROUNDS (3), BENCH_LATENCY (50), BENCH_DIR, BENCH_BUILD.
. "$(dirname "$0")/lib.sh"
issues=${BENCH_ISSUES:-500}
rounds=${BENCH_ROUNDS:-3}
latency=${BENCH_LATENCY:-50}

build_and_install
"$tool" generate "$work/service" --issues "$issues" --since 2018 --seed 1 >/dev/null
serve "$work/service" --latency "$latency"

new_installation() { all_periods_install "$work/inst"; }
new_reference() {
    rm -rf "$work/ref"
    mkdir -p "$work/ref/Base"
}
one_connection() { fetch_with_curl "$work/curl.cfg" --compressed; }
parallel() { fetch_with_curl "$work/curl.cfg" --compressed --parallel --parallel-max 4; }

# A first run that is not counted gives the URLs the program fetches, makes the server's
# compressed copies and warms the caches; its bytes on the wire are the program's.
new_installation
uncounted_first_run
coded_bytes=$(wire_bytes_since "$run_mark")
new_reference
mark=$(($(server_log_lines) + 1))
fetch_with_curl "$work/curl.cfg" --parallel --parallel-max 4
plain_bytes=$(wire_bytes_since "$mark")

: > "$work/program.t"; : > "$work/one.t"; : > "$work/parallel.t"
for round in $(seq "$rounds"); do
    for side in $( ((round % 2)) && echo "program one parallel" || echo "parallel one program"); do
        case $side in
        program) new_installation; sync; run_list "$work/inst" 7 ;;
        one) new_reference; sync; timed one_connection ;;
        parallel) new_reference; sync; timed parallel ;;
        esac
        echo "$elapsed" >> "$work/$side.t"
    done
    echo "round $round: program $(fmt "$(tail -1 "$work/program.t")") s," \
        "curl over one connection $(fmt "$(tail -1 "$work/one.t")") s," \
        "curl --parallel-max 4 $(fmt "$(tail -1 "$work/parallel.t")") s"
done
program=$(median < "$work/program.t")
one=$(median < "$work/one.t")
par=$(median < "$work/parallel.t")
cmp -s "$work/ref/Base/SP500Daily-CompositeStats.csv" "$work/inst/CSVFiles/Daily/\$SPX.csv" ||
    echo "note: the program's \$SPX.csv differs from the served full file" >&2
net=$(echo "$program - $pauses" | bc -l)
echo "$issues issues, $files data files, $requests requests, every answer $latency ms away;" \
    "medians of $rounds rounds; pauses by the run's numbers: $(fmt "$pauses") s"
echo "far_server: program $(fmt "$program") s, without pauses $(fmt "$net") s;" \
    "curl over one connection $(fmt "$one") s, ratio $(fmt "$(echo "$net / $one" | bc -l)");" \
    "curl --parallel --parallel-max 4 $(fmt "$par") s, ratio $(fmt "$(echo "$net / $par" | bc -l)")"
echo "far_server: bytes on the wire $coded_bytes compressed, $plain_bytes without compression," \
    "ratio $(fmt "$(echo "$coded_bytes / $plain_bytes" | bc -l)")"
