#!/usr/bin/env bash
# Installs every Debian package the suite builds, tests and runs with. Idempotent: when all
# packages are present it only runs dpkg-query and returns within a second or two.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
  portaudio19-dev libsoxr-dev libcurl4-openssl-dev
  libespeak-ng-dev espeak-ng
  libxlsxwriter-dev libbenchmark-dev
  libsystemd-dev desktop-file-utils libebur128-dev python3-openssl
  python3-pyftpdlib sox libsox-fmt-mp3 fonts-noto-cjk xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
