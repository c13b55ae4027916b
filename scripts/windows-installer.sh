#!/usr/bin/env bash
# Builds the Windows installer CorvaneSync-VERSION-win64-setup.exe from a portable folder with NSIS's
# makensis (Debian package nsis) and prints its path.
#   scripts/windows-installer.sh PORTABLE_FOLDER OUT_DIR
# PORTABLE_FOLDER is DIR/CorvaneSync-VERSION-win64/ as scripts/windows-build.sh lays it out (its
# Feedlet\ holds corvanesync.exe); the version is taken from its name. The installer's icon is made
# from app/desktop's PNG icons with icotool (Debian package icoutils).
set -euo pipefail
shopt -s inherit_errexit

source_dir=$(cd "$(dirname "$0")/.." && pwd)
die() { printf 'windows-installer: %s\n' "$*" >&2; exit 1; }

[ $# -eq 2 ] || die "usage: windows-installer.sh PORTABLE_FOLDER OUT_DIR"
portable=$(realpath -e "$1" 2>/dev/null) || die "no portable folder $1"
out_dir=$(realpath -m "$2")
[ -f "$portable/Feedlet/corvanesync.exe" ] || die "$portable/Feedlet/corvanesync.exe is missing"
[ ! -e "$portable/Feedlet/system-layout" ] || die "$portable holds a system-layout marker: it is no portable folder"
for tool in makensis icotool; do
    command -v "$tool" >/dev/null || die "$tool is missing (Debian packages nsis and icoutils)"
done

name=$(basename "$portable")
[[ $name =~ ^CorvaneSync-([0-9]+(\.[0-9]+){0,3})-win64$ ]] ||
    die "the folder's name $name is not CorvaneSync-VERSION-win64 with a numeric VERSION"
version=${BASH_REMATCH[1]}
# The version resource wants four numbers.
IFS=. read -r -a parts <<<"$version"
while ((${#parts[@]} < 4)); do parts+=(0); done
version4=$(IFS=.; echo "${parts[*]}")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# NSIS reads "$" as the start of a variable in the installed names (a source name is taken as it is,
# but for "${" of a define), and a double quote as the end of a string.
nsis_text() {
    local text=${1//\$/\$\$}
    [[ $1 != *'"'* && $1 != *'${'* ]] || die "a file name with a double quote or \${ cannot be installed: $1"
    printf '%s' "$text"
}
nsis_source() {
    [[ $1 != *'"'* && $1 != *'${'* ]] || die "a file name with a double quote or \${ cannot be installed: $1"
    printf '%s' "$1"
}
# The relative path with Windows separators.
windows_path() { printf '%s' "${1//\//\\}"; }

# Every file of the portable folder, installed and uninstalled one by one; the folders are removed
# deepest first, and only when nothing else is left in them.
(
    cd "$portable"
    find . -type f -printf '%P\n' | LC_ALL=C sort >"$stage/files.txt"
    find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r >"$stage/folders.txt"
)
[ -s "$stage/files.txt" ] || die "$portable holds no files"
{
    current=""
    while IFS= read -r file; do
        folder=$(dirname "$file")
        [ "$folder" = . ] && folder=""
        if [ "$folder" != "$current" ] || [ -z "${started:-}" ]; then
            started=1
            current=$folder
            target='$INSTDIR'
            [ -z "$folder" ] || target+='\'$(nsis_text "$(windows_path "$folder")")
            printf '    SetOutPath "%s"\n' "$target"
        fi
        printf '    File "%s"\n' "$(nsis_source "$portable/$file")"
    done <"$stage/files.txt"
} >"$stage/install-files.nsh"
while IFS= read -r file; do
    printf '    Delete "$INSTDIR\\%s"\n' "$(nsis_text "$(windows_path "$file")")"
done <"$stage/files.txt" >"$stage/uninstall-files.nsh"
while IFS= read -r folder; do
    printf '    RMDir "$INSTDIR\\%s"\n' "$(nsis_text "$(windows_path "$folder")")"
done <"$stage/folders.txt" >"$stage/uninstall-folders.nsh"
grep -qx 'Feedlet' "$stage/folders.txt" || die "$portable has no Feedlet folder"
# Every program of the folder: none of them may run while the installer replaces or removes files.
{
    printf '!macro CheckInstalledPrograms DIR\n'
    grep -i '\.exe$' "$stage/files.txt" | while IFS= read -r file; do
        printf '    !insertmacro CheckProgram "${DIR}" "%s"\n' "$(nsis_text "$(windows_path "$file")")"
    done
    printf '!macroend\n'
} >"$stage/programs.nsh"
for program in corvanesync.exe corvanesync-run.exe; do
    grep -qx "Feedlet/$program" "$stage/files.txt" || die "$portable has no Feedlet/$program"
done

# The marker that makes the installed program give each user an installation of their own.
printf 'Installed by the CorvaneSync installer: each user'"'"'s installation is %%LOCALAPPDATA%%\\CorvaneSync\\.\r\n' \
    >"$stage/system-layout"

# The icon, from the program's PNG icons.
icons=()
for size in 16 32 48 64 128 256; do
    png=$source_dir/app/desktop/corvanesync-$size.png
    [ -f "$png" ] || die "$png is missing"
    if ((size == 256)); then icons+=(--raw="$png"); else icons+=("$png"); fi
done
icotool -c -o "$stage/corvanesync.ico" "${icons[@]}" || die "icotool could not make the icon"

size_kb=$(du -sk --apparent-size "$portable" | cut -f1)
mkdir -p "$out_dir"
installer=$out_dir/CorvaneSync-$version-win64-setup.exe
rm -f "$installer"
if ! makensis -V2 -NOCD -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DVERSION4=$version4" "-DPORTABLE=$portable" "-DSTAGE=$stage" \
    "-DSIZE_KB=$size_kb" "-DOUTFILE=$installer" "$source_dir/packaging/windows/corvanesync.nsi" >"$stage/makensis.log" 2>&1; then
    cat "$stage/makensis.log" >&2
    die "makensis failed"
fi
[ -s "$installer" ] || die "makensis made no $installer"
echo "$installer"
