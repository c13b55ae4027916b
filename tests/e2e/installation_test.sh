#!/bin/bash
# The files an installation lays out beside the program: the help pages, the installation values,
# the launcher, the desktop entry that starts the installed program in its directory, and the icons.
set -u
build_dir=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build_dir" --prefix "$root/inst" >/dev/null || fail "cmake --install"
feedlet=$root/inst/Feedlet
for page in Intro SetupOverview GeneralSettings TestSettings DownloadSettings AutomatedDownload SpecialFunctions \
    SetUpWithoutWindow; do
    [ -s "$feedlet/Docs/$page.htm" ] || fail "no help page $page.htm"
    grep -qi "<script\|src=\"http\|href=\"http[^\"]*\.css" "$feedlet/Docs/$page.htm" && fail "$page.htm loads scripts or remote content"
done
grep -q '<a name="FullDownloads">' "$feedlet/Docs/DownloadSettings.htm" || fail "DownloadSettings.htm has no FullDownloads anchor"
[ "$(head -1 "$feedlet/Install.ini" | tr -d '\r')" = "ServiceWebSiteAddress," ] || fail "Install.ini: $(cat "$feedlet/Install.ini")"
[ -x "$feedlet/corvanesync-run" ] || fail "no launcher"
[ -x "$feedlet/corvanesync-config" ] || fail "no corvanesync-config"

entry=$root/inst/share/applications/corvanesync.desktop
[ -f "$entry" ] || fail "no desktop entry"
grep -qx 'Name=CorvaneSync' "$entry" || fail "the entry has no name"
grep -q '^Comment=.' "$entry" || fail "the entry has no comment"
grep -qx 'Categories=Office;Finance;' "$entry" || fail "the entry's categories"
grep -qx 'Icon=corvanesync' "$entry" || fail "the entry's icon"
exec_path=$(sed -n 's/^Exec="\(.*\)"$/\1/p' "$entry")
[ "$exec_path" = "$feedlet/corvanesync" ] || fail "the entry starts '$exec_path'"
[ -x "$exec_path" ] || fail "the entry's program does not exist"
grep -qx "Path=$feedlet" "$entry" || fail "the entry does not start the program in its directory"
for size in 16 32 48 64 128 256; do
    icon=$root/inst/share/icons/hicolor/${size}x$size/apps/corvanesync.png
    [ -f "$icon" ] || fail "no $size pixel icon"
    [ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
        fail "the $size pixel icon has another size"
done
[ -f "$root/inst/share/icons/hicolor/scalable/apps/corvanesync.svg" ] || fail "no scalable icon"

# A relative prefix still gives the entry an absolute program path.
(cd "$root" && cmake --install "$build_dir" --prefix rel >/dev/null) || fail "cmake --install with a relative prefix"
grep -qx "Exec=\"$root/rel/Feedlet/corvanesync\"" "$root/rel/share/applications/corvanesync.desktop" ||
    fail "relative prefix: $(grep '^Exec' "$root/rel/share/applications/corvanesync.desktop")"
echo "installation: passed"
