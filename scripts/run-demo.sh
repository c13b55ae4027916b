#!/usr/bin/env bash
# Installs what is missing, builds and installs the program into ./demo, generates a data set of
# about 100 issues, serves it on loopback, runs the "All Periods" download list unattended against
# it and says what was updated; with a display, it then opens the window on that installation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCORVANE_TESTS=OFF >/dev/null
ninja -C build
rm -rf demo
cmake --install build --prefix demo >/dev/null
program_dir=$PWD/demo/Feedlet

# The data service: the "All US" data set holds every generated issue.
"$program_dir/corvanefiles-server" generate demo/service --issues "${DEMO_ISSUES:-100}" --since 2018

# A throwaway login for the local demo server, handed over through the environment only.
export CORVANE_DEMO_USER=demo
CORVANE_DEMO_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
export CORVANE_DEMO_PASSWORD
"$program_dir/corvanefiles-server" serve demo/service > demo/server.out &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q Listening demo/server.out 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' demo/server.out)
[ -n "$address" ] || { echo "The demo data server did not start." >&2; exit 1; }

# Settings of a subscriber of the All US data set: the clear-text password is replaced by its
# protected form at the run's first save. No pop-ups, since nobody is there to answer them.
printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
  "PathToDataFiles,CSVFiles/" "AllUS,1" "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" \
  "SystemMessagesYes,False" "SystemMessagesNo,True" > "$program_dir/Feedlet.ini"
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" \
  "QuarterlyInterval,1" > "$program_dir/Download7.csv"
mkdir -p demo/CSVFiles/{Daily,Weekly,Monthly,Quarterly}
echo 7 > "$program_dir/RunListNum.txt"

echo "Running the \"All Periods\" list unattended against http://$address ..."
start=$SECONDS
status=0
(cd "$program_dir" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$PWD/../config" ./corvanesync) || status=$?
took=$((SECONDS - start))

echo
echo "Download run finished (status $status, $took s). Data files in $PWD/demo/CSVFiles/:"
for period in Daily Weekly Monthly Quarterly; do
  dir=demo/CSVFiles/$period
  count=$(find "$dir" -maxdepth 1 -name '*.csv' | wc -l)
  printf '  %-9s %4d files, %s\n' "$period" "$count" "$(du -sh "$dir" | cut -f1)"
done
printf '  %-9s %4d files, %s (full files as delivered, update files)\n' Base \
  "$(find demo/CSVFiles/Base -maxdepth 1 -type f | wc -l)" "$(du -sh demo/CSVFiles/Base | cut -f1)"
echo "  $(grep -c ' 200 ' demo/server.out) files fetched from the server; total $(du -sh demo/CSVFiles | cut -f1)"
echo "RunListNum.txt now holds: $(tr -d '\r' < "$program_dir/RunListNum.txt")"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo
  echo "Opening the window on this installation (the demo server runs until you close it) ..."
  echo 0 > "$program_dir/RunListNum.txt"
  (cd "$program_dir" && XDG_CONFIG_HOME="$PWD/../config" ./corvanesync) || true
fi
