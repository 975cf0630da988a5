#!/usr/bin/env bash
# Cross-builds the whole tree for 32-bit Windows with MinGW-w64 and a Windows Qt 5.15, from the
# same sources as the Linux build: kuvagent.exe, KUVSdk.dll (the simulated SDK), recorder.dll
# (the stand-in recorder), kuvctl.exe and the test programs, all in one folder with the DLLs
# they need (Qt's, its windows platform plugin, the MinGW run-time), ready to run under Wine.
#
#   scripts/windows-build.sh [build folder]        (default build-windows)
#
# The Windows Qt: the folder named by KUV_WINDOWS_QT; without it, the archive
# ../shared/toolchains/qt-5.15-windows-i686.tar.xz beside the clone (KUV_WINDOWS_QT_ARCHIVE
# names another), checked against its .sha256 file and unpacked once into the build folder.
# Without either it says why it is skipped and exits 3, so a caller can go on.
# On success the last line names the folder of the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${1:-build-windows}")
jobs=${KUV_JOBS:-$(nproc)}

qt=${KUV_WINDOWS_QT:-}
if [ -z "$qt" ]; then
    archive=${KUV_WINDOWS_QT_ARCHIVE:-$root/../shared/toolchains/qt-5.15-windows-i686.tar.xz}
    if [ ! -f "$archive" ]; then
        echo "windows-build: skipped: no Windows Qt (KUV_WINDOWS_QT is not set and there is no $archive)"
        exit 3
    fi
    if [ ! -f "$archive.sha256" ]; then
        echo "windows-build: $archive has no $archive.sha256 beside it to check it against" >&2
        exit 1
    fi
    expected=$(awk '{ print $1; exit }' "$archive.sha256")
    actual=$(sha256sum "$archive" | awk '{ print $1 }')
    if [ "$expected" != "$actual" ]; then
        echo "windows-build: $archive has the sha256 $actual, not $expected: refused" >&2
        exit 1
    fi
    # Unpacked once per archive: the stamp names the archive's hash.
    cache=$build/qt
    if [ "$(cat "$cache/.sha256" 2>/dev/null)" != "$actual" ]; then
        echo "windows-build: unpacking $(basename "$archive") into $cache"
        rm -rf "$cache"
        mkdir -p "$cache"
        tar -xJf "$archive" -C "$cache"
        echo "$actual" >"$cache/.sha256"
    fi
    qt=$(find "$cache" -mindepth 2 -maxdepth 3 -type d -path '*/lib/cmake' -printf '%h\n' | head -n 1)
    qt=${qt%/lib}
fi
if [ ! -d "$qt/lib/cmake/Qt5" ]; then
    echo "windows-build: $qt holds no lib/cmake/Qt5: not a Qt 5 for Windows" >&2
    exit 1
fi

mkdir -p "$build"
cmake -S . -B "$build/tree" -DCMAKE_TOOLCHAIN_FILE="$root/cross/mingw-i686.cmake" \
    -DKUV_WINDOWS_QT="$qt" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/tree" -j "$jobs"

# What the programs load at run time goes beside them, as a Windows user's folder would hold it.
bin=$build/tree/bin
mkdir -p "$bin/platforms" "$bin/imageformats"
for dll in Qt5Core Qt5Gui Qt5Widgets Qt5Network Qt5WebSockets Qt5Test zlib1; do
    cp -u "$qt/bin/$dll.dll" "$bin/"
done
cp -u "$qt/plugins/platforms/qwindows.dll" "$bin/platforms/"
cp -u "$qt"/plugins/imageformats/*.dll "$bin/imageformats/"
runtime=(
    "$(i686-w64-mingw32-g++-posix -print-file-name=libgcc_s_dw2-1.dll)"
    "$(i686-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)"
    /usr/i686-w64-mingw32/lib/libwinpthread-1.dll
)
for dll in "${runtime[@]}"; do
    if [ ! -f "$dll" ]; then
        echo "windows-build: the MinGW run-time $dll is missing" >&2
        exit 1
    fi
    cp -u "$dll" "$bin/"
done
echo "windows-build: programs in $bin"
