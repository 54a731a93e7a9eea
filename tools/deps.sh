#!/usr/bin/env bash
# deps.sh: install the Debian packages that building, running and testing
# cubefield2 need, where any is missing. As root it runs apt-get; otherwise it
# prints the exact apt-get line and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libglfw3-dev libglew-dev libpng-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri
  libgtest-dev libbenchmark-dev
  xvfb xserver-xorg-core xserver-xorg-video-dummy xdotool openbox wmctrl
  x11-xserver-utils x11-utils libx11-dev libxrandr-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get update && apt-get install -y ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "deps.sh: these packages are missing: ${missing[*]}" >&2
  echo "deps.sh: as root, run:  $line" >&2
  exit 1
fi
echo "deps.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
