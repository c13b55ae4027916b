#!/usr/bin/env bash
# The first "All Periods" run of a fresh installation (every issue of the All US data set, four
# periods) against one curl process fetching the same URLs over one connection plus cp of the same
# files into the period directories, timed alternately. The program makes its pass durable with
# one sync of the data directory per period; the reference is timed without and with one sync, and
# with one sync and compressed answers, as the program asks for them (curl --compressed).
# Environment: BENCH_ISSUES (500), BENCH_ROUNDS (5), BENCH_DIR, BENCH_BUILD.
. "$(dirname "$0")/lib.sh"
issues=${BENCH_ISSUES:-500}
rounds=${BENCH_ROUNDS:-5}

build_and_install
"$tool" generate "$work/service" --issues "$issues" --since 2018 --seed 1 >/dev/null
serve "$work/service"
periods=(Daily Weekly Monthly Quarterly)

new_installation() { all_periods_install "$work/inst"; }
new_reference() {
    rm -rf "$work/ref"
    mkdir -p "$work/ref/Base" "${periods[@]/#/$work/ref/}"
}
reference() {
    fetch_with_curl "$work/curl.cfg"
    for p in "${periods[@]}"; do cp "$work/ref/Base/"*"$p-CompositeStats.csv" "$work/ref/$p/"; done
}
reference_synced() {
    reference
    sync -f "$work/ref"
}
reference_coded() {
    fetch_with_curl "$work/curl.cfg" --compressed
    for p in "${periods[@]}"; do cp "$work/ref/Base/"*"$p-CompositeStats.csv" "$work/ref/$p/"; done
    sync -f "$work/ref"
}

# A first run that is not counted gives the URLs the program fetches and warms the caches.
new_installation
uncounted_first_run

: > "$work/program.t"; : > "$work/reference.t"; : > "$work/synced.t"; : > "$work/coded.t"
for round in $(seq "$rounds"); do
    for side in $( ((round % 2)) && echo "program reference synced coded" || echo "coded synced reference program"); do
        case $side in
        program) new_installation; sync; run_list "$work/inst" 7 ;;
        reference) new_reference; sync; timed reference ;;
        synced) new_reference; sync; timed reference_synced ;;
        coded) new_reference; sync; timed reference_coded ;;
        esac
        echo "$elapsed" >> "$work/$side.t"
    done
    echo "round $round: program $(fmt "$(tail -1 "$work/program.t")") s," \
        "curl + cp $(fmt "$(tail -1 "$work/reference.t")") s, with sync $(fmt "$(tail -1 "$work/synced.t")") s," \
        "compressed with sync $(fmt "$(tail -1 "$work/coded.t")") s"
done
program=$(median < "$work/program.t")
ref=$(median < "$work/reference.t")
synced=$(median < "$work/synced.t")
coded=$(median < "$work/coded.t")
cmp -s "$work/ref/Daily/SP500Daily-CompositeStats.csv" "$work/inst/CSVFiles/Daily/\$SPX.csv" ||
    echo "note: the program's \$SPX.csv differs from the served full file" >&2
echo "$issues issues, $files data files, $requests requests; medians of $rounds rounds;" \
    "pauses by the run's numbers: $(fmt "$pauses") s"
echo "full_run: program $(fmt "$program") s, without pauses $(fmt "$(echo "$program - $pauses" | bc -l)") s;" \
    "curl + cp $(fmt "$ref") s, ratio $(fmt "$(echo "($program - $pauses) / $ref" | bc -l)");" \
    "curl + cp + sync $(fmt "$synced") s, ratio $(fmt "$(echo "($program - $pauses) / $synced" | bc -l)");" \
    "curl --compressed + cp + sync $(fmt "$coded") s, ratio $(fmt "$(echo "($program - $pauses) / $coded" | bc -l)")"
