#!/usr/bin/env bash
# Installs the Debian packages PelMar needs to build, run and test, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev libqt5x11extras5-dev
  libopencv-dev libeigen3-dev libgoogle-glog-dev
  libprotobuf-dev protobuf-compiler libminizip-dev zlib1g-dev libzstd-dev libdeflate-dev libssl-dev
  libqrencode-dev libzxing-dev libgtest-dev libgmock-dev libbenchmark-dev
  libopenblas-serial-dev libdlib-dev libdlib-data
  xvfb xauth openbox x11-utils xcompmgr fonts-noto-cjk iputils-ping iproute2 python3 openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
