#!/usr/bin/env bash
# Runs the stand-ins' Windows test programs under 32-bit Wine, then reads the recording that
# win_recorder_test made with ffprobe and ffmpeg on the Linux side: its picture size, its length
# against the time recorded, and pictures that change.
#
# Usage, inside an X display (scripts/xsession.sh) and a private network namespace:
#     tests/windows/run-standin-tests.sh <Windows build folder> <Windows Qt folder>
# The build folder holds the test programs and KUVSdk.dll, recorder.dll and recorder_engine.dll
# (anywhere below it); the Qt folder is the unpacked Windows Qt (bin/, plugins/). The programs run
# from <build>/standin-tests/bin with the DLLs they need beside them, in a Wine prefix of their
# own there. Exits non-zero when a program or a check fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 <Windows build folder> <Windows Qt folder>" >&2; exit 2; }
build=$(cd "$1" && pwd)
qt=$(cd "$2" && pwd)
work="$build/standin-tests"
bin="$work/bin"

rm -rf "$bin" "$work/recording"
mkdir -p "$bin/platforms" "$bin/imageformats" "$work/recording" "$work/home"
# The build's own bin/ first, where a whole-tree build puts every program and DLL.
places=("$build")
[ -d "$build/bin" ] && places=("$build/bin" "$build")
for name in win_canvas_test.exe win_recorder_test.exe KUVSdk.dll recorder.dll recorder_engine.dll; do
    found=$(find "${places[@]}" -path "$work" -prune -o -name "$name" -print -quit)
    [ -n "$found" ] || { echo "run-standin-tests: $name is not in $build" >&2; exit 1; }
    cp "$found" "$bin/"
done
cp "$qt"/bin/Qt5Core.dll "$qt"/bin/Qt5Gui.dll "$qt"/bin/Qt5Widgets.dll "$bin/"
[ -f "$qt/bin/zlib1.dll" ] && cp "$qt/bin/zlib1.dll" "$bin/"
cp "$qt/plugins/platforms/qwindows.dll" "$bin/platforms/"
cp "$qt/plugins/imageformats/qjpeg.dll" "$bin/imageformats/"
cp /usr/lib/gcc/i686-w64-mingw32/12-posix/libgcc_s_dw2-1.dll /usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll \
    /usr/i686-w64-mingw32/lib/libwinpthread-1.dll "$bin/"

export WINEARCH=win32
export WINEPREFIX="$work/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine links the prefix's Documents to the user's own; a home of its own keeps it apart.
export HOME="$work/home"
unset XDG_CONFIG_HOME
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "run-standin-tests: making the 32-bit Wine prefix (the first time takes a minute)"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
fi

failed=0
# run <name> <program> [arguments...]: its output in $work/<name>.out, its closing line shown.
run() {
    local name=$1 status=0
    shift
    wine "$@" >"$work/$name.out" 2>&1 || status=$?
    echo "$(tr -d '\r' <"$work/$name.out" | tail -n 1)"
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "run-standin-tests: $name ended with $status; its output:"
        tr -d '\r' <"$work/$name.out" | sed 's/^/    /'
    fi
}

KUVSIM_SCENARIO=$(winepath -w "$root/examples/scenarios/init-failure.json") \
KUVSIM_TRACE=$(winepath -w "$work/recording/sim-trace.jsonl") \
    run canvas "$bin/win_canvas_test.exe"

recording="$work/recording/class.avi"
trace="$work/recording/recorder-trace.jsonl"
KUVREC_SCENARIO=$(winepath -w "$root/examples/recorder/devices.json") \
KUVREC_TRACE=$(winepath -w "$trace") \
    run recorder "$bin/win_recorder_test.exe" "$(winepath -w "$recording")"
wineserver -w

if [ -f "$recording.expected" ]; then
    "$root/tests/windows/check-recording.sh" "$recording" $(cat "$recording.expected") || failed=1
else
    echo "run-standin-tests: no recording to read"
    failed=1
fi
exit "$failed"
