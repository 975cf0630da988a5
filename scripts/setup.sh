#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run on this machine, then
# checks that each command the scripts and tests call is really there.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
    cmake g++ make pkg-config git
    qtbase5-dev libqt5websockets5-dev
    libgtest-dev libgmock-dev
    libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-randr0-dev libicu-dev
    libavdevice-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
    xvfb xauth openbox x11-utils xdotool iproute2 pulseaudio
    clang-format
    # The Windows stage's checks of what the lesson under Wine left behind, and the Chinese
    # locale it plays a lesson in (made with localedef from the locales' sources).
    python3 locales
    # dpkg-shlibdeps finds the Debian package's dependencies.
    dpkg-dev
    g++-mingw-w64-i686 g++-mingw-w64-x86-64
    # wine64 holds the 64-bit loader and wineserver; wine holds the wine and wineboot commands;
    # wine32 (from the i386 architecture, added below) runs the 32-bit Windows programs.
    wine wine64 wine32:i386
    # The floor the log benchmark measures against; nothing else uses it.
    libspdlog-dev
)

# Command, and the package that provides it on Debian 12 (checked with dpkg -S).
commands=(
    cmake:cmake ctest:cmake g++:g++ make:make pkg-config:pkgconf-bin git:git
    Xvfb:xvfb xauth:xauth openbox:openbox
    xdpyinfo:x11-utils xprop:x11-utils xmessage:x11-utils xdotool:xdotool ss:iproute2
    clang-format:clang-format dpkg-shlibdeps:dpkg-dev
    i686-w64-mingw32-g++:g++-mingw-w64-i686 x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64
    wine:wine wineboot:wine wineserver:wine64
    ffmpeg:ffmpeg ffprobe:ffmpeg pulseaudio:pulseaudio python3:python3
    winepath:wine xwininfo:x11-utils localedef:libc-bin
)

# The product is a 32-bit Windows program: Wine's 32-bit loader comes from the i386 architecture.
need_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_i386=1
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -ne 0 ] || [ "$need_i386" -eq 1 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    if [ "$need_i386" -eq 1 ]; then
        echo "setup: adding the i386 architecture for wine32"
        "${sudo_cmd[@]}" dpkg --add-architecture i386
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

absent=()
for entry in "${commands[@]}"; do
    command -v "${entry%%:*}" >/dev/null 2>&1 || absent+=("${entry%%:*} (package ${entry#*:})")
done
if [ ${#absent[@]} -ne 0 ]; then
    echo "setup: installed, yet these commands are missing: ${absent[*]}" >&2
    exit 1
fi
