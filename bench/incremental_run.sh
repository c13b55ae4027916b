#!/usr/bin/env bash
# The "All Periods" run after one new trading day (`advance`), when every local file is rebuilt from
# its Base copy and the update rows, against cp of the Base files into the period directories plus
# curl of the files the run fetches (the update files, the system message, the master file), timed
# alternately, each round after a new day. The reference is timed into new directories, and, as
# the program does, over the previous files followed by one sync.
# Environment: BENCH_ISSUES (500), BENCH_ROUNDS (5), BENCH_DIR, BENCH_BUILD.
. "$(dirname "$0")/lib.sh"
issues=${BENCH_ISSUES:-500}
rounds=${BENCH_ROUNDS:-5}

build_and_install
"$tool" generate "$work/service" --issues "$issues" --since 2018 --seed 1 >/dev/null
serve "$work/service"
periods=(Daily Weekly Monthly Quarterly)
base=$work/inst/CSVFiles/Base

# An installation brought up to date by a first run; the next new day is then one incremental run
# away (the Base copies stay as the first run fetched them, and overlap the update rows for five days).
up_to_date_installation() {
    all_periods_install "$work/inst"
    run_list "$work/inst" 7
}

new_reference() {
    rm -rf "$work/ref"
    mkdir -p "$work/ref/Base" "${periods[@]/#/$work/ref/}"
}
reference() {
    for p in "${periods[@]}"; do cp "$base/"*"$p-CompositeStats.csv" "$work/ref/$p/"; done
    fetch_with_curl "$work/curl.cfg"
}
reference_synced() {
    for p in "${periods[@]}"; do cp "$base/"*"$p-CompositeStats.csv" "$work/previous/$p/"; done
    fetch_with_curl "$work/curl.cfg"
    sync -f "$work/previous"
}

# A first new day that is not counted gives the URLs of an incremental run.
up_to_date_installation
"$tool" advance "$work/service" >/dev/null
mark=$(($(server_log_lines) + 1))
run_list "$work/inst" 7
curl_config_since "$mark" "$work/ref/Base" > "$work/curl.cfg"
requests=$(grep -c '^url' "$work/curl.cfg")
files=$(find "${periods[@]/#/$work/inst/CSVFiles/}" -type f | wc -l)
pauses=$(pause_seconds 4 "$files")

: > "$work/program.t"; : > "$work/reference.t"; : > "$work/synced.t"
for round in $(seq "$rounds"); do
    up_to_date_installation
    "$tool" advance "$work/service" >/dev/null
    for side in $( ((round % 2)) && echo "program reference synced" || echo "synced reference program"); do
        case $side in
        program)
            sync
            mark=$(($(server_log_lines) + 1))
            run_list "$work/inst" 7
            fulls=$(tail -n +"$mark" "$work/server.out" | grep -c 'CompositeStats.csv 200' || true)
            [ "$fulls" -eq 0 ] || echo "note: the incremental run fetched $fulls full files" >&2
            ;;
        reference) new_reference; sync; timed reference ;;
        synced)
            if [ ! -d "$work/previous" ]; then
                new_reference
                reference
                mv "$work/ref" "$work/previous"
            fi
            sync
            timed reference_synced
            ;;
        esac
        echo "$elapsed" >> "$work/$side.t"
    done
    echo "round $round: program $(fmt "$(tail -1 "$work/program.t")") s," \
        "cp + curl $(fmt "$(tail -1 "$work/reference.t")") s, over the previous files with sync $(fmt "$(tail -1 "$work/synced.t")") s"
done
program=$(median < "$work/program.t")
ref=$(median < "$work/reference.t")
synced=$(median < "$work/synced.t")
echo "$issues issues, $files data files, $requests requests; medians of $rounds rounds;" \
    "pauses by the run's numbers: $(fmt "$pauses") s"
echo "incremental_run: program $(fmt "$program") s, without pauses $(fmt "$(echo "$program - $pauses" | bc -l)") s;" \
    "cp + curl $(fmt "$ref") s, ratio $(fmt "$(echo "($program - $pauses) / $ref" | bc -l)");" \
    "cp over the previous files + curl + sync $(fmt "$synced") s, ratio $(fmt "$(echo "($program - $pauses) / $synced" | bc -l)")"
