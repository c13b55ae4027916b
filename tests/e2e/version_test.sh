#!/bin/bash
# One version everywhere: every installed program's --version, the help pages and the installation
# values name the CMake project's version, given as the second argument.
set -u
build_dir=$1
version=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build_dir" --prefix "$root" >/dev/null || fail "cmake --install"
feedlet=$root/Feedlet
for program in corvanesync corvanesync-run PxFiles Complete corvanefiles-server; do
    [ -x "$feedlet/$program" ] || fail "the installation has no $program"
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$feedlet/$program" --version) || fail "$program --version failed"
    [ "${said##* }" = "$version" ] || fail "$program --version says '$said', not $version"
done
[ "$("$feedlet/corvanesync" --version)" = "CorvaneSync $version" ] || fail "corvanesync --version"
grep -q "Version $version of CorvaneSync" "$feedlet/Docs/Intro.htm" || fail "the introduction page names another version"
grep -rq '@PROJECT_VERSION@' "$feedlet/Docs" && fail "a help page holds the version's placeholder"
grep -qx "Version,$version"$'\r' "$feedlet/Install.ini" || fail "Install.ini names no version $version"
echo "versions: passed"
