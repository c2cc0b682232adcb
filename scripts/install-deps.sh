#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when all the
# packages are present it only checks and returns within seconds.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-svg-dev libgl-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libsdl2-dev libssl-dev libjpeg62-turbo-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg xvfb xdotool x11-utils openbox imagemagick libjpeg-turbo-progs sqlite3
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-rtsp
  libgstrtspserver-1.0-dev python3-gi gir1.2-gst-rtsp-server-1.0
  unifont clang-14 libclang-rt-14-dev iproute2 util-linux xauth
  libopencore-amrnb-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
