#!/usr/bin/env bash
# Installs what is missing, builds and installs the program into ./demo, starts the demo data
# server on loopback and runs the "All Periods" download list unattended against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCORVANE_TESTS=OFF >/dev/null
ninja -C build
rm -rf demo
cmake --install build --prefix demo >/dev/null
program_dir=$PWD/demo/Feedlet

# A throwaway login for the local demo server, handed over through the environment only.
export CORVANE_DEMO_USER=demo
CORVANE_DEMO_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
export CORVANE_DEMO_PASSWORD
"$program_dir/corvanefiles-server" > demo/server.out &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q Listening demo/server.out 2>/dev/null && break; sleep 0.05; done
address=$(sed -n 's/^Listening on //p' demo/server.out)

# Settings of a subscriber: the clear-text password is replaced by its protected form at the run's
# first save. No pop-ups, since nobody is there to answer them.
printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
  "PathToDataFiles,CSVFiles/" "DownloadCompleteMessageYes,False" "DownloadCompleteMessageNo,True" \
  "SystemMessagesYes,False" "SystemMessagesNo,True" > "$program_dir/Feedlet.ini"
printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,1" \
  "QuarterlyInterval,1" > "$program_dir/Download7.csv"
mkdir -p demo/CSVFiles/{Daily,Weekly,Monthly,Quarterly}
echo 7 > "$program_dir/RunListNum.txt"

(cd "$program_dir" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$PWD/../config" ./corvanesync)
echo "Download run finished. Data files:"
find demo/CSVFiles -name '*.csv' -not -path '*/Base/*' | sort
echo "RunListNum.txt now holds: $(cat "$program_dir/RunListNum.txt")"
