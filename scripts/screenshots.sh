#!/usr/bin/env bash
# Renders each of the seven tab pages of the window under Xvfb to docs/screenshots/*.png, with the
# demo data server behind it, a loaded download list and the Special Functions tab switched on.
# SCALE=1.5 (or 2) renders them at that scale factor into docs/screenshots/scale-1.5/ instead.
# Then the same pages of the Windows build (scripts/windows-build.sh) under wine, on Xvfb with the
# windows platform, into docs/screenshots/windows/ (at scale 1 only). LINUX=0 leaves the Linux
# pages out, WINDOWS=0 the Windows ones.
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

# The settings and list 1 of an installation's Feedlet folder.
settings() { # Feedlet folder
  printf '%s\r\n' "UserName,$CORVANE_DEMO_USER" "Password,$CORVANE_DEMO_PASSWORD" "IPAddress,$address" \
    "PathToDataFiles,CSVFiles/" "ImplementSpecialFunctions,1" "MakeMetaStockPxFiles,1" "DoNotMakeMetaStockFormat,1" "OHLCVV,1" \
    "AutoCreateOneStatFiles,1" "RunWithList1,1" "PeriodStatFilename,True" "Advances,1" "Declines,1" \
    > "$1/Feedlet.ini"
  printf '%s\r\n' "eSignal,eSignal" "DailyInterval,1" "WeeklyInterval,1" "MonthlyInterval,0" "QuarterlyInterval,0" \
    "Dow Jones Industrial Average (INDU),\$INDU" "SPDR S&P 500 ETF (SPY),SPY" > "$1/Download1.csv"
}
settings "$feedlet"

# The script that starts the program on the display, clicks through the seven tabs and grabs the
# window at each, into OUT: its arguments are OUT, the start command (run in the installation's
# Feedlet folder) and the offset of the window's inside within what the display grabs (a window
# frame drawn by the program itself).
shoot_script() { # out, start command, frame x, frame y
  cat <<SHOOT
set -eu
cd "\$1"
$2 &
program=\$!
window=\$(xdotool search --sync --onlyvisible --name '^CorvaneSync for CorvaneFiles\$' | head -1)
sleep 1.5
eval "\$(xdotool getwindowgeometry --shell "\$window")"
X=\$((X + $3))
Y=\$((Y + $4))
px() { awk -v v="\$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
# The tab strip lies below the version caption; the seven tabs share its width.
tab_y=\$((Y + \$(px 30)))
tab_w=\$((WIDTH / 7))
click() { xdotool mousemove "\$1" "\$2" click 1; sleep 0.7; }
shoot() { import -window "\$window" "$1/\$1.png"; }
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
}

if [ "${LINUX:-1}" != 0 ]; then
  # One unattended run of list 1 first, so that the Data Status page has data files to show.
  printf '1\r\n' > "$feedlet/RunListNum.txt"
  (cd "$feedlet" && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime" \
    ./corvanesync 2>"$root/run.err") || { echo "the unattended run of list 1 ended with status $?:" >&2; cat "$root/run.err" >&2; }
  shoot_script "$out" "QT_SCALE_FACTOR=$scale XDG_CONFIG_HOME='$root/config' XDG_RUNTIME_DIR='$root/runtime' ./corvanesync" 0 0 \
    > "$root/shoot.sh"
  width=$(awk -v s="$scale" 'BEGIN { printf "%d", 1280 * s }')
  height=$(awk -v s="$scale" 'BEGIN { printf "%d", 1024 * s }')
  xvfb-run -a -s "-screen 0 ${width}x${height}x24" bash "$root/shoot.sh" "$feedlet"
  ls "$out"
fi

# The Windows build under wine, in a wine prefix of its own, with the windows platform (wine keeps
# Linux's QT_ variables from Windows programs). Without a window manager wine draws the window's
# frame itself (Decorated=N). The prefix gets the fonts a Windows desktop has: Tahoma, wine's
# Marlett for the frame's buttons, and Liberation Sans (Arial's metrics) for Arial, which Qt takes
# for the window's sans-serif face (Windows has no family of the name the window asks for).
if [ "${WINDOWS:-1}" != 0 ] && [ "$scale" = 1 ]; then
  scripts/windows-build.sh build-windows-dist
  portable=$(find build-windows-dist -maxdepth 1 -type d -name 'CorvaneSync-*-win64' | sort | tail -1)
  [ -n "$portable" ] || { echo "no CorvaneSync-VERSION-win64/ in build-windows-dist" >&2; exit 1; }
  windows_out=$PWD/docs/screenshots/windows
  mkdir -p "$windows_out"
  cp -r "$portable" "$root/windows"
  windows_feedlet=$root/windows/Feedlet
  settings "$windows_feedlet"
  # shellcheck source=wine-prefix.sh
  source scripts/wine-prefix.sh
  export WINEPREFIX=$root/wineprefix
  trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$root"' EXIT
  wine_prefix "$WINEPREFIX"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1
  # ClearType, as a Windows desktop draws its text (without it the thin stems of the small captions
  # are lost).
  wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /d 2 /f >/dev/null 2>&1
  wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2 /f >/dev/null 2>&1
  timeout 120 wineserver -w
  fonts=$WINEPREFIX/drive_c/windows/Fonts
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf /usr/share/wine/fonts/marlett.ttf "$fonts/"
  cp /usr/share/fonts/truetype/liberation/LiberationSans-*.ttf "$fonts/"
  printf '1\r\n' > "$windows_feedlet/RunListNum.txt"
  status=0
  (cd "$windows_feedlet" && wine ./corvanesync.exe -platform offscreen 2>"$root/run.err") || status=$?
  timeout 120 wineserver -w
  ((status == 0)) || { echo "the Windows unattended run of list 1 ended with status $status:" >&2; cat "$root/run.err" >&2; }
  # The frame wine draws: its border and caption lie left of and above the window's inside.
  shoot_script "$windows_out" "wine ./corvanesync.exe" 4 23 > "$root/shoot-windows.sh"
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$root/shoot-windows.sh" "$windows_feedlet"
  # The window was ended by its process; what it had started goes with the prefix.
  wineserver -k 2>/dev/null || true
  ls "$windows_out"
fi
