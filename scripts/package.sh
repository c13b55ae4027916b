#!/usr/bin/env bash
# Builds the Debian package corvanesync_<version>_<arch>.deb from a release build in the system
# layout, with CPack's DEB generator, and prints its path.
#   scripts/package.sh [OUTPUT_DIR [CMAKE_OPTION...]]     (OUTPUT_DIR: the current directory)
# such as scripts/package.sh . -DCORVANE_SERVICE_WEB_SITE=https://... for the installed Install.ini.
# BUILD_DIR: the build directory (default build-package/ in the source tree); JOBS: parallel jobs.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out_dir=$(realpath -m "${1:-.}")
shift $(($# > 0 ? 1 : 0))
build_dir=$(realpath -m "${BUILD_DIR:-$source_dir/build-package}")
jobs=${JOBS:-$(nproc)}
umask 022

# Debian's own compiler and linker flags, with every hardening feature.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The programs are stripped as they are packed (CPACK_STRIP_FILES), so no debug information is
# generated for them; Debian's -O2 is the optimisation, not CMake's Release -O3.
cxxflags=""
for flag in $(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS); do
  [ "$flag" = -g ] || cxxflags+=" $flag"
done
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_LAYOUT=system \
    -DCMAKE_INSTALL_PREFIX=/usr -DCORVANE_TESTS=OFF -DCORVANE_SANITIZE=OFF "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" >/dev/null
ninja -C "$build_dir" -j "$jobs" >/dev/null
rm -f "$build_dir"/corvanesync_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
package=$(ls "$build_dir"/corvanesync_*.deb)
mkdir -p "$out_dir"
[ "$(dirname "$package")" = "$out_dir" ] || mv -f "$package" "$out_dir/"
echo "$out_dir/$(basename "$package")"
