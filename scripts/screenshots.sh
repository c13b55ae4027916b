#!/usr/bin/env bash
# Renders each of the seven tab pages of the window under Xvfb to docs/screenshots/*.png, with the
# demo data server behind it, a loaded download list and the Special Functions tab switched on.
# SCALE=1.5 (or 2) renders them at that scale factor into docs/screenshots/scale-1.5/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# A build of its own without the tests: everything the installation below holds is built.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-screenshots -G Ninja -DCORVANE_TESTS=OFF "${launcher[@]}" >/dev/null
ninja -C build-screenshots
scale=${SCALE:-1}
out=$PWD/docs/screenshots
[ "$scale" = 1 ] || out=$out/scale-$scale
mkdir -p "$out"
root=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$root"' EXIT
cmake --install build-screenshots --prefix "$root" >/dev/null
feedlet=$root/Feedlet
mkdir -p "$root/config" "$root/runtime"
chmod 700 "$root/runtime"

export CORVANE_DEMO_USER=demo
CORVANE_DEMO_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
export CORVANE_DEMO_PASSWORD
[ -d "$root/service" ] || "$feedlet/corvanefiles-server" generate "$root/service" --issues 16 --since 2025 >/dev/null
"$feedlet/corvanefiles-server" serve "$root/service" > "$root/server.out" &
server=$!
for _ in $(seq 100); do grep -q Listening "$root/server.out" 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' "$root/server.out")

printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
  "PathToDataFiles,CSVFiles/" "ImplementSpecialFunctions,1" "MakeMetaStockPxFiles,1" "DoNotMakeMetaStockFormat,1" "OHLCVV,1" \
  "AutoCreateOneStatFiles,1" "RunWithList1,1" "PeriodStatFilename,True" "Advances,1" "Declines,1" \
  > "$feedlet/Feedlet.ini"
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,0" "QuarterlyInterval,0" \
  "Dow Jones Industrial Average (INDU),\$INDU" "SPDR S&P 500 ETF (SPY),SPY" > "$feedlet/Download1.csv"

# One unattended run of list 1 first, so that the Data Status page has data files to show.
printf '1\r\n' > "$feedlet/RunListNum.txt"
(cd "$feedlet" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime" \
  ./corvanesync 2>"$root/run.err") || { echo "the unattended run of list 1 ended with status $?:" >&2; cat "$root/run.err" >&2; }

cat > "$root/shoot.sh" <<SHOOT
set -eu
cd "$feedlet"
QT_SCALE_FACTOR=$scale XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime" ./corvanesync &
program=\$!
window=\$(xdotool search --sync --name 'CorvaneSync for CorvaneFiles' | head -1)
sleep 1.5
eval "\$(xdotool getwindowgeometry --shell "\$window")"
px() { awk -v v="\$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
# The tab strip lies below the version caption; the seven tabs share its width.
tab_y=\$((Y + \$(px 30)))
tab_w=\$((WIDTH / 7))
click() { xdotool mousemove "\$1" "\$2" click 1; sleep 0.7; }
shoot() { import -window "\$window" "$out/\$1.png"; }
shoot 0-introduction
click \$((X + tab_w + tab_w / 2)) \$tab_y
shoot 1-step-by-step-setup
click \$((X + 2 * tab_w + tab_w / 2)) \$tab_y
shoot 2-general-settings
click \$((X + 3 * tab_w + tab_w / 2)) \$tab_y
# Load List 1: its button is the first of the "Select a Download List" row.
click \$((X + \$(px 50))) \$((Y + \$(px 122)))
shoot 3-download-file-settings
click \$((X + 4 * tab_w + tab_w / 2)) \$tab_y
shoot 4-special-functions
click \$((X + 5 * tab_w + tab_w / 2)) \$tab_y
shoot 5-data-status
click \$((X + 6 * tab_w + tab_w / 2)) \$tab_y
shoot 6-scheduled-runs
kill \$program
SHOOT
width=$(awk -v s="$scale" 'BEGIN { printf "%d", 1280 * s }')
height=$(awk -v s="$scale" 'BEGIN { printf "%d", 1024 * s }')
xvfb-run -a -s "-screen 0 ${width}x${height}x24" bash "$root/shoot.sh"
ls "$out"
