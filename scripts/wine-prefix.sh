# shellcheck shell=bash
# Sourced by the scripts that run the Windows build under wine:
#   source scripts/wine-prefix.sh; wine_prefix DIR
# sets the environment wine runs the programs in (its own messages off, no Mono or Gecko installer)
# and makes DIR a new wine prefix, unless it exists, and exports it as WINEPREFIX.
#
# A new prefix is a copy of one made once per wine version with "wineboot --init" and kept in the
# cache (${XDG_CACHE_HOME:-~/.cache}/corvanesync-windows/): the copy takes a second where wineboot
# takes twenty to forty. The copy is as new as the one wineboot makes: nothing ever runs in the kept
# one after wineboot's own start has ended.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

wine_prefix() {
  local dir=$1
  export WINEPREFIX=$dir
  [ -d "$dir" ] && return 0
  local cache=${XDG_CACHE_HOME:-$HOME/.cache}/corvanesync-windows
  local version kept
  version=$(wine --version | tr -c 'A-Za-z0-9.\n' '-')
  kept=$cache/wineprefix-$version-$(id -u)
  mkdir -p "$cache"
  (
    flock 8
    if [ ! -d "$kept" ]; then
      local making=$kept.making
      rm -rf "$making"
      # A new prefix is ready once wineboot's own start has ended (its services answer only then).
      # Bounded: every other test's prefix waits on this one's lock.
      WINEPREFIX=$making timeout 300 wineboot --init >/dev/null 2>&1 ||
        { echo "wineboot --init failed or took over 300 s for $making" >&2; exit 1; }
      WINEPREFIX=$making timeout 120 wineserver -w || { echo "wineboot's start in $making did not end" >&2; exit 1; }
      mv "$making" "$kept"
    fi
  ) 8>"$cache/wineprefix.lock" || return 1
  rm -rf "$dir.copying"
  cp -a "$kept" "$dir.copying" || { rm -rf "$dir.copying"; return 1; }
  # The file naming the kept prefix's server goes: the copy's server is its own.
  rm -f "$dir.copying/wineserver"
  mv "$dir.copying" "$dir"
}
