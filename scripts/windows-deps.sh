#!/usr/bin/env bash
# Builds the libraries the program needs for 64-bit Windows (Qt, libcurl, libsodium, GoogleTest,
# cpp-httplib) from Debian's own source packages, matching the Linux versions installed, into a cache
# keyed by those versions. Each part is built once; a second call only checks. The last line printed is
# the prefix to hand to cmake/mingw-w64-x86_64.cmake as CORVANE_WINDOWS_PREFIX.
set -euo pipefail
shopt -s inherit_errexit

root=$(cd "$(dirname "$0")/.." && pwd)
triplet=x86_64-w64-mingw32
# Raise when the way a part is built changes, so that the cache is built afresh.
recipe=2

say() { printf 'windows-deps: %s\n' "$*"; }
die() { printf 'windows-deps: %s\n' "$*" >&2; exit 1; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# --- Debian packages: the cross compilers, wine, the build tools, and the Linux packages whose versions
# the Windows builds follow (the host Qt also provides the tools Qt's cross build runs).
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
          wine wine64 autoconf automake libtool make cmake ninja-build dpkg-dev nsis icoutils
          qt6-base-dev qt6-base-dev-tools libcurl4-openssl-dev libsodium-dev googletest libcpp-httplib-dev)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=""
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if ((${#missing[@]})); then
  say "installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Source package name and version of the installed binary package.
source_of() {
  dpkg-query -W -f='${source:Package}=${source:Version}' "$1"
}
declare -A sources=(
  [qt]=$(source_of qt6-base-dev)
  [curl]=$(source_of libcurl4-openssl-dev)
  [sodium]=$(source_of libsodium-dev)
  [gtest]=$(source_of googletest)
  [httplib]=$(source_of libcpp-httplib-dev)
)
components=(qt curl sodium gtest httplib)
compiler_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)

versions="recipe=$recipe g++-mingw-w64-x86-64-posix=$compiler_version"
for c in "${components[@]}"; do versions+=" ${sources[$c]}"; done
key=$(printf '%s\n' "$versions" | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvanesync-windows/$key
prefix=$cache/prefix
stamps=$cache/stamps
logs=$cache/logs
work=$cache/work
mkdir -p "$prefix" "$stamps" "$logs"
tr " " "\n" <<<"$versions" >"$cache/versions.txt"

# One build at a time per cache directory.
exec 9>"$cache/lock"
flock 9

# The small parts first: their configure steps run one check at a time and keep one processor busy
# at most, which fits into the time the Linux passes leave when scripts/test.sh starts this script
# beside them. Qt's build, which keeps every processor busy, comes last.
todo=()
for c in curl sodium gtest httplib qt; do [ -f "$stamps/$c" ] || todo+=("$c"); done
if ((${#todo[@]} == 0)); then
  say "all parts present in $cache"
  printf '%s\n' "$prefix"
  exit 0
fi
say "cache $cache; to build: ${todo[*]}"
# The parts are built with a copy of the toolchain file kept in the cache: Qt's installed
# qt.toolchain.cmake refers to the file it was configured with, which must outlive this checkout.
toolchain=$cache/mingw-w64-x86_64.cmake
[ -f "$toolchain" ] || cp "$root/cmake/mingw-w64-x86_64.cmake" "$toolchain"

# --- Source packages: deb-src in the Types lines, the source lists fetched.
debian_sources=/etc/apt/sources.list.d/debian.sources
if grep -Eq '^Types:' "$debian_sources" && grep -E '^Types:' "$debian_sources" | grep -vq 'deb-src'; then
  say "adding deb-src to $debian_sources"
  "${sudo_cmd[@]}" sed -i -E '/^Types:/{/deb-src/!s/$/ deb-src/}' "$debian_sources"
fi
if ! apt-cache showsrc "${sources[qt]%%=*}" 2>/dev/null | grep -q '^Package:'; then
  say "apt-get update"
  "${sudo_cmd[@]}" apt-get update -qq
fi

jobs=$(nproc)
cmake_cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
             -DCORVANE_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix")

# Runs a build step with its output in the part's log; on failure shows the log's end.
run() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "failed: $* (whole log: $log)"
  fi
}

# Fetches and unpacks one source package into a fresh directory; prints the source tree.
fetch() {
  local c=$1 log=$logs/$1.log dir=$work/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && run "$log" apt-get source -q "${sources[$c]}")
  local tree
  tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$tree" ] || die "apt-get source ${sources[$c]} unpacked nothing"
  printf '%s\n' "$tree"
}

build_qt() {
  local src log=$logs/qt.log
  src=$(fetch qt)
  mkdir -p "$work/qt/build"
  # -no-feature-tabletevent: Debian's tarball lacks the wintab headers the windows plugin would need.
  # -qt-freetype: without FreeType the offscreen plugin is left out.
  # Only what the programs use is built (Core, Gui, Widgets, Test, PNG images): no PrintSupport, Xml
  # or Concurrent, no JPEG, GIF or ICO plugins, and no Direct2D platform plugin (direct2d1_1), a
  # second windows plugin that took an eighth of the build. Direct2D itself stays: Gui's DirectWrite
  # font engine, which the windows plugin draws text with, is built only with it.
  (cd "$work/qt/build" &&
    run "$log" "$src/configure" -prefix "$prefix" -release -shared -qt-host-path /usr \
      -nomake examples -nomake tests -no-opengl -no-dbus -no-feature-sql -no-feature-network \
      -no-feature-printsupport -no-feature-xml -no-feature-concurrent -no-feature-direct2d1_1 \
      -no-feature-jpeg -no-feature-gif -no-feature-ico \
      -no-feature-tabletevent -no-feature-androiddeployqt -no-zstd -qt-freetype -no-fontconfig -no-icu \
      -qt-zlib -qt-pcre -qt-libpng -qt-harfbuzz -qt-doubleconversion -qt-libmd4c \
      -no-feature-vulkan \
      -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCORVANE_WINDOWS_PREFIX="$prefix" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake &&
    run "$log" ninja -j"$jobs" &&
    run "$log" ninja install)
}

build_curl() {
  local src log=$logs/curl.log
  src=$(fetch curl)
  run "$log" cmake -S "$src" -B "$work/curl/build" "${cmake_cross[@]}" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  run "$log" cmake --build "$work/curl/build" -j"$jobs"
  run "$log" cmake --install "$work/curl/build"
}

build_sodium() {
  local src log=$logs/sodium.log
  src=$(fetch sodium)
  # Debian's tarball has no configure script.
  (cd "$src" &&
    run "$log" ./autogen.sh -s &&
    run "$log" ./configure --host="$triplet" --prefix="$prefix" --disable-shared --disable-ssp --disable-pie \
      CC="$triplet-gcc-posix" &&
    run "$log" make -j"$jobs" &&
    run "$log" make install)
}

build_gtest() {
  local src log=$logs/gtest.log
  src=$(fetch gtest)
  run "$log" cmake -S "$src" -B "$work/gtest/build" "${cmake_cross[@]}" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON
  run "$log" cmake --build "$work/gtest/build" -j"$jobs"
  run "$log" cmake --install "$work/gtest/build"
}

# The binary package holds only the declarations; the source package has the whole header.
build_httplib() {
  local src
  src=$(fetch httplib)
  [ -f "$src/httplib.h" ] || die "no httplib.h in ${sources[httplib]}"
  install -D -m 0644 "$src/httplib.h" "$prefix/include/httplib.h"
}

for c in "${todo[@]}"; do
  say "building ${sources[$c]} (log: $logs/$c.log)"
  start=$SECONDS
  "build_$c"
  touch "$stamps/$c"
  rm -rf "${work:?}/$c"
  say "${sources[$c]} done in $((SECONDS - start)) s"
done
rmdir "$work" 2>/dev/null || true
printf '%s\n' "$prefix"
