#!/usr/bin/env bash
# Installs the Debian 12 packages Dalmora needs to build, test and run its demo.
# Idempotent: when everything is present it installs nothing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config ccache
  qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6svg6 libgl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libmodbus-dev mbpoll
  qt6-charts-dev libsqlite3-dev sqlite3
  libmosquitto-dev mosquitto mosquitto-clients openssl
  qtkeychain-qt6-dev nlohmann-json3-dev
  lintian desktop-file-utils appstream heaptrack
  xvfb xauth x11-apps imagemagick xdotool
  fonts-dejavu-core fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
