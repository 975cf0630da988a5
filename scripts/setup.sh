#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run on this machine.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
    cmake g++ make pkg-config git
    qtbase5-dev libqt5websockets5-dev
    libgtest-dev libgmock-dev
    libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-randr0-dev
    libavdevice-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
    xvfb xauth openbox x11-utils xdotool iproute2
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
