#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the program need (those missing only).
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config qt6-base-dev libcurl4-openssl-dev libsodium-dev
          libcpp-httplib-dev zlib1g-dev libgtest-dev libxcb1-dev xvfb xauth openbox xdotool imagemagick fonts-dejavu-core
          dpkg-dev file lintian appstream ccache dbus-daemon)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
