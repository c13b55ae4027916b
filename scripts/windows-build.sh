#!/usr/bin/env bash
# Builds CorvaneSync for 64-bit Windows with mingw-w64 and lays out the portable folder
# DIR/CorvaneSync-VERSION-win64/ (Feedlet\ with the programs, the Qt and library DLLs, the platform
# plugins, the help pages, Stats.csv, Install.ini and the licences of what it ships), its zip and
# the installer CorvaneSync-VERSION-win64-setup.exe made from it (scripts/windows-installer.sh).
# Then checks the folder under wine: "Feedlet\corvanesync.exe --version" names the version, and the
# program starts offscreen and ends.
# Usage: scripts/windows-build.sh [DIR]   (DIR defaults to build-windows-dist/; the build itself is
# made in build-windows/, or in $CORVANE_WINDOWS_BUILD)
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build-windows-dist}" && cd "${1:-$root/build-windows-dist}" && pwd)
build=${CORVANE_WINDOWS_BUILD:-$root/build-windows}
jobs=${CORVANE_JOBS:-6}
triplet=x86_64-w64-mingw32

say() { printf 'windows-build: %s\n' "$*"; }
die() { printf 'windows-build: %s\n' "$*" >&2; exit 1; }

# zip packs the folder; it is Debian's own package.
if ! command -v zip >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq zip >/dev/null
fi

prefix=$("$root/scripts/windows-deps.sh" | tail -n 1)
[ -d "$prefix/lib/cmake/Qt6" ] || die "no Qt for Windows under '$prefix'"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# The build of the tests (with the library's assertions on), but without debug information: the
# folder's programs are stripped, and nothing under wine reads it.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCORVANE_WINDOWS_PREFIX="$prefix" -DCORVANE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCORVANE_LAYOUT=portable "${launcher[@]}" >/dev/null
ninja -C "$build" -j"$jobs" >/dev/null
[ -f "$build/corvanesync.exe" ] || die "corvanesync.exe was not built (see the CMake warning about platform/win32)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"
name=CorvaneSync-$version-win64
folder=$out/$name
feedlet=$folder/Feedlet
rm -rf "$folder" "$out/$name.zip"
cmake --install "$build" --prefix "$folder" >/dev/null
# The Linux launcher is a shell script, no Windows program.
[ -f "$feedlet/corvanesync-run" ] && rm -f "$feedlet/corvanesync-run"

# The DLLs the programs load, found by following their imports: Qt's from the prefix, the posix
# thread library from the mingw-w64 sysroot. The system's own DLLs are not shipped.
search=("$prefix/bin" "/usr/$triplet/lib" /usr/lib/gcc/$triplet/*-posix)
find_dll() {
  local dir
  for dir in "${search[@]}"; do
    [ -f "$dir/$1" ] && { printf '%s\n' "$dir/$1"; return 0; }
  done
  return 1
}
imports() { "$triplet-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

mkdir -p "$feedlet/platforms" "$feedlet/styles"
# The platforms the program starts on: the desktop, and offscreen for starts without a session.
cp "$prefix/plugins/platforms/qwindows.dll" "$prefix/plugins/platforms/qoffscreen.dll" "$feedlet/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$feedlet/styles/"

declare -A shipped=()
queue=("$feedlet"/*.exe "$feedlet"/platforms/*.dll "$feedlet"/styles/*.dll)
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -n "${shipped[$key]:-}" ] && continue
    if source=$(find_dll "$dll"); then
      shipped[$key]=1
      cp "$source" "$feedlet/$dll"
      queue+=("$feedlet/$dll")
    else
      shipped[$key]=system # a DLL of Windows itself
    fi
  done < <(imports "$file")
done
find "$feedlet" \( -name '*.exe' -o -name '*.dll' \) -exec "$triplet-strip" --strip-unneeded {} +

# The licences of what the folder ships.
licences=$feedlet/Licences
mkdir -p "$licences"
cp /usr/share/common-licenses/LGPL-3 "$licences/LGPL-3.txt"
cp /usr/share/common-licenses/GPL-3 "$licences/GPL-3.txt"
cp /usr/share/doc/libqt6core6/copyright "$licences/Qt.txt"
cp /usr/share/doc/libcurl4/copyright "$licences/curl.txt"
cp /usr/share/doc/libsodium23/copyright "$licences/libsodium.txt"
cp /usr/share/doc/libcpp-httplib-dev/copyright "$licences/cpp-httplib.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$licences/zlib.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licences/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licences/GCC-runtime.txt"
sed 's/$/\r/' >"$licences/README.txt" <<EOF
CorvaneSync $version for Windows: the libraries this folder holds, and their licences.

Copyright 2026 The CorvaneSync developers. All rights reserved. No licence to copy, change or
pass on the CorvaneSync programs has been granted.

Qt 6 Core, Gui and Widgets (Qt6*.dll, platforms\\, styles\\), in corvanesync.exe: GNU Lesser
  General Public License version 3 (LGPL-3.txt, with GPL-3.txt, which it extends); the Qt DLLs
  can be replaced by another build of the same Qt version. Qt's own copyright file, which names
  the libraries Qt carries inside it (FreeType, HarfBuzz, libpng, PCRE2, zlib, md4c,
  double-conversion), is Qt.txt.
libcurl, linked into corvanesync.exe: the curl licence, an MIT/X derivative (curl.txt)
libsodium, linked into corvanesync.exe: ISC (libsodium.txt)
cpp-httplib, in the demo data server corvanefiles-server.exe only: MIT (cpp-httplib.txt)
zlib, linked into corvanesync.exe and corvanefiles-server.exe: the zlib licence (zlib.txt)
the mingw-w64 run-time and its posix thread library (libwinpthread-1.dll): mingw-w64.txt
the GNU C++ and GCC run-time libraries, linked into every program: GNU General Public License
  version 3 with the GCC Runtime Library Exception version 3.1 (GCC-runtime.txt)

Qt Charts, which is available under the GNU General Public License only, is not used.
EOF

(cd "$out" && zip -qr9 "$name.zip" "$name")
say "folder $folder ($(du -sh "$folder" | cut -f1)), zip $out/$name.zip ($(du -h "$out/$name.zip" | cut -f1))"
# The per-user installer of the same folder.
setup=$("$root/scripts/windows-installer.sh" "$folder" "$out")
say "installer $setup ($(du -h "$setup" | cut -f1))"

# --- The folder runs under wine: the version, and a start offscreen that ends by itself.
# shellcheck source=wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
wine_prefix "$build/wineprefix" || die "no wine prefix $build/wineprefix"
unset WINEPATH # only what the folder holds
said=$(wine "$feedlet/corvanesync.exe" --version 2>/dev/null | tr -d '\r')
[ "$said" = "CorvaneSync $version" ] || die "corvanesync.exe --version said '$said', not 'CorvaneSync $version'"
say "under wine: $said"

# A start on a copy of the folder, offscreen, with list 9 in "RunListNum.txt": a number above the
# lists runs nothing, and the program ends at once with status 0, the file reset to "0".
trial=$(mktemp -d)
trap 'rm -rf "$trial"' EXIT
cp -r "$folder" "$trial/"
printf '9\r\n' >"$trial/$name/Feedlet/RunListNum.txt"
status=0
# (Wine keeps Linux's QT_ variables from Windows programs: the platform goes on the command line.)
(cd "$trial/$name/Feedlet" && timeout 120 wine ./corvanesync.exe -platform offscreen >/dev/null 2>&1) || status=$?
((status != 124)) || die "the offscreen start did not end within 120 s"
((status == 0)) || die "the offscreen start ended with status $status"
left=$(tr -d '\r\n' <"$trial/$name/Feedlet/RunListNum.txt")
[ "$left" = "0" ] || die "the offscreen start left '$left' in RunListNum.txt instead of 0"
say "under wine: the offscreen start with list 9 ended with status 0 and reset RunListNum.txt"
