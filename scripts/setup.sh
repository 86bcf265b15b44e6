#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root; a
# non-root user with sudo gets sudo). Skips apt when everything is present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev googletest
  clang libclang-rt-14-dev llvm
  util-linux fdisk dosfstools
  qt6-base-dev libqt6svg6 libelf-dev
  xvfb xauth xdotool x11-utils fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
