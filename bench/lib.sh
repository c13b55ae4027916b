# Shared parts of the benchmarks: a release build and installation, a generated data set served on
# loopback, fresh installations set up for an unattended run, timing and medians.
# Sourced by the bench scripts; BENCH_DIR (default: a new directory under /var/tmp) holds everything.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${BENCH_DIR:-$(mktemp -d /var/tmp/corvane-bench.XXXXXX)}
mkdir -p "$work"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    [ -z "${BENCH_KEEP:-}" ] && [ -z "${BENCH_DIR:-}" ] && rm -rf "$work"
    return 0
}
trap cleanup EXIT

# A throwaway login for the local server, through the environment only.
export CORVANE_DEMO_USER=bench
CORVANE_DEMO_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
export CORVANE_DEMO_PASSWORD
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"

# The program as shipped: a release build without the tests, installed once into $work/pristine.
build_and_install() {
    local build=${BENCH_BUILD:-$repo/build-bench}
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
    ninja -C "$build" -j"${BENCH_JOBS:-4}" >/dev/null
    rm -rf "$work/pristine"
    cmake --install "$build" --prefix "$work/pristine" >/dev/null
    tool=$work/pristine/Feedlet/corvanefiles-server
}

# serve DIR [OPTION ...]: starts the demo server on the data set and sets $address.
serve() {
    local dir=$1
    shift
    "$tool" serve "$dir" --listen 127.0.0.1:0 "$@" > "$work/server.out" 2>&1 &
    server_pid=$!
    for _ in $(seq 200); do grep -q Listening "$work/server.out" 2>/dev/null && break; sleep 0.05; done
    address=$(sed -n 's/^Listening on //p' "$work/server.out")
    [ -n "$address" ] || { echo "the demo server did not start" >&2; exit 1; }
}

# fresh_install DIR [SETTING ...]: a new installation in DIR whose settings log in to the server;
# the further settings lines are added (e.g. AllUS,1).
fresh_install() {
    local dir=$1
    shift
    rm -rf "$dir"
    cp -a "$work/pristine" "$dir"
    printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
        "PathToDataFiles,CSVFiles/" "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" \
        "SystemMessagesYes,False" "SystemMessagesNo,True" "$@" > "$dir/Feedlet/Feedlet.ini"
    mkdir -p "$dir"/CSVFiles/{Base,Daily,Weekly,Monthly,Quarterly}
}

# all_periods_install DIR: a new installation of the All US data set whose list 7 runs every issue
# in all four periods.
all_periods_install() {
    fresh_install "$1" "AllUS,1"
    printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" \
        "QuarterlyInterval,1" > "$1/Feedlet/Download7.csv"
}

# uncounted_first_run: a first run of list 7 in $work/inst that is not timed; it leaves the URLs it
# fetched as a curl config in $work/curl.cfg (into $work/ref/Base) and sets $run_mark (the server
# log's first line of the run), $requests, $files (the data files it left) and $pauses.
uncounted_first_run() {
    run_mark=$(($(server_log_lines) + 1))
    run_list "$work/inst" 7
    curl_config_since "$run_mark" "$work/ref/Base" > "$work/curl.cfg"
    requests=$(grep -c '^url' "$work/curl.cfg")
    files=$(find "$work"/inst/CSVFiles/{Daily,Weekly,Monthly,Quarterly} -type f | wc -l)
    pauses=$(pause_seconds 4 "$files")
}

# run_list DIR N: one unattended run of list N in the installation; sets $elapsed (seconds).
run_list() {
    printf '%s\r\n' "$2" > "$1/Feedlet/RunListNum.txt"
    local start end status=0
    start=$(date +%s.%N)
    (cd "$1/Feedlet" && ./corvanesync) || status=$?
    end=$(date +%s.%N)
    [ "$status" -eq 0 ] || { echo "the unattended run in $1 ended with status $status" >&2; exit 1; }
    elapsed=$(echo "$end - $start" | bc -l)
}

# timed COMMAND...: runs it and sets $elapsed (seconds).
timed() {
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    elapsed=$(echo "$end - $start" | bc -l)
}

# The files the server answered with 200 since line $1 of its log, as a curl config that fetches
# them over one connection into directory $2.
curl_config_since() {
    tail -n +"$1" "$work/server.out" | awk -v a="$address" -v d="$2" \
        '$1 == "GET" && $3 == "200" { n = split($2, p, "/"); print "url = http://" a $2; print "output = " d "/" p[n] }'
}

fetch_with_curl() { # config file [curl option ...]
    local config=$1
    shift
    curl -s --no-progress-meter --fail --create-dirs -u "$CORVANE_DEMO_USER:$CORVANE_DEMO_PASSWORD" "$@" -K "$config"
}

# The body bytes the server sent since line $1 of its log.
wire_bytes_since() {
    tail -n +"$1" "$work/server.out" | awk '$1 == "GET" { n += $4 } END { print n + 0 }'
}

server_log_lines() { wc -l < "$work/server.out"; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The pauses a run makes by its own numbers: 0.1 s per period, 2.5 ms per data file and period.
pause_seconds() { # periods, data files
    echo "0.1 * $1 + 0.0025 * $2" | bc -l
}

fmt() { printf '%.3f' "$1"; }
