#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run on this machine, then
# checks that each command the scripts and tests call is really there, and installs the web
# console's browser test tooling from npm (tests/web, pinned by its package-lock.json).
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
    # gcore: the case that looks for secrets in a core of the agent.
    gdb
    # The browser that the web console's tests drive (no browser is downloaded).
    chromium
)
# Node.js builds kuvctl's web console page and runs its browser tests. A Node.js of another
# source (one that brings its own npm) is kept: Debian's npm would conflict with it.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

# Command, and the package that provides it on Debian 12 (checked with dpkg -S).
commands=(
    cmake:cmake ctest:cmake g++:g++ make:make pkg-config:pkgconf-bin git:git
    Xvfb:xvfb xauth:xauth openbox:openbox
    xdpyinfo:x11-utils xprop:x11-utils xmessage:x11-utils xdotool:xdotool ss:iproute2
    clang-format:clang-format dpkg-shlibdeps:dpkg-dev
    i686-w64-mingw32-g++:g++-mingw-w64-i686 x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64
    wine:wine wineboot:wine wineserver:wine64
    ffmpeg:ffmpeg ffprobe:ffmpeg pulseaudio:pulseaudio python3:python3 gcore:gdb
    winepath:wine xwininfo:x11-utils localedef:libc-bin
    node:nodejs npm:npm chromium:chromium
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

# The browser tests' npm packages, again only when the lock file changed since the last install.
web_tests=$(cd "$(dirname "$0")/../tests/web" && pwd)
if ! cmp -s "$web_tests/package-lock.json" "$web_tests/node_modules/.kuv-installed-lock"; then
    echo "setup: npm ci in tests/web"
    (cd "$web_tests" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$web_tests/package-lock.json" "$web_tests/node_modules/.kuv-installed-lock"
fi
