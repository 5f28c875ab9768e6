#!/usr/bin/env bash
# Installs the Debian packages the programs and their tests need, then builds into build/
# (or the folder given as the first argument): everything, or only the targets named after it.
#
#   scripts/setup.sh [BUILD_FOLDER [TARGET...]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
targets=("${@:2}")

packages=(
  cmake g++ make pkg-config
  qt6-base-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libx11-dev libxcb1-dev gstreamer1.0-x
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  libasio-dev libjpeg-dev
  libwmf-dev fonts-urw-base35 libuemf-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick trayer openbox xdotool x11-utils xdg-utils
  fontconfig fonts-dejavu-core librsvg2-bin python3-minimal
  gstreamer1.0-tools ffmpeg
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAKATIX_WERROR=ON
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build "$build" -j"$(nproc)"
fi
