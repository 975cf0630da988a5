#!/usr/bin/env bash
# The Windows stage of the test command: cross-builds the whole tree for 32-bit Windows
# (scripts/windows-build.sh) and plays the demo lesson under 32-bit Wine inside a private X
# display: kuvctl.exe opens "KUV Classroom" and plays examples/class.jsonl, kuvagent.exe runs
# against the simulated SDK (KUVSdk.dll) and the stand-in recorder (recorder.dll), with every
# setting given as a Windows path. Then it checks what the lesson left behind: the places of
# the video windows and of the share dialog over the controller's window, before and after it
# moved, the day's log in the Wine user's Documents folder (with information lines, so the
# level came from kuv.ini, and valid UTF-8), the SDK's and the recorder's traces, and the
# recording (ffprobe). A second, short lesson runs under the Chinese code page (936) and checks
# the agent's Chinese log texts and a recording into a folder with a Chinese name. Screenshots
# of the Wine desktop are kept and named at the end. Last, the Windows test programs that mean
# the same there run under Wine.
#
#   scripts/windows-test.sh [build folder]        (default build-windows)
#
# Without a Windows Qt (see scripts/windows-build.sh) it says why it is skipped and exits 0.
# Everything the lesson makes goes to <build folder>/demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The test programs that pass whole under Wine; docs/windows.md names the cases of the others
# that Wine or Windows' text mode and Documents folder part from Linux.
suites=(test_agentDevices test_devices test_meetingController test_protocol test_roster test_share test_simsdk
    test_simsdkInterface test_simsdkScenario test_videoDialog test_videoRow)

if [ "${1:-}" = "--under-x" ]; then
    # Second stage, inside scripts/xsession.sh: --under-x <build folder> lesson|suites
    build=$2
    bin=$build/tree/bin
    out=$build/demo
    export WINEPREFIX=$build/wine/prefix WINEARCH=win32 WINEDEBUG=-all
    # No Mono or Gecko installer dialogs while the prefix is made.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # A home of its own: Wine links the prefix's Documents folder to the user's.
    export HOME=$build/wine/home
    unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR
    mkdir -p "$HOME"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "windows-test: making the 32-bit Wine prefix (the first time takes a minute)"
        wineboot -i >/dev/null 2>&1 || true
        # A program that crashes ends at once, its fault written to its standard error, instead
        # of waiting for someone to close Wine's crash dialog.
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
        wineserver -w
    fi
    if [ "$3" = suites ]; then
        failed=0
        mkdir -p "$build/suites"
        for suite in "${suites[@]}"; do
            output=$build/suites/$suite.out
            status=0
            (cd "$bin" && wine "./$suite.exe") >"$output" 2>&1 || status=$?
            echo "windows-test: $suite: $(tr -d '\r' <"$output" | grep -E '^\[  (PASSED|FAILED)  \]' | head -n 2 | tr '\n' ' ')"
            if [ "$status" -ne 0 ]; then
                failed=1
                echo "windows-test: $suite ended with $status; its failures:"
                tr -d '\r' <"$output" | grep -B 2 -A 8 'Failure$' | sed 's/^/    /' | head -n 60
            fi
        done
        wineserver -w
        exit "$failed"
    fi
    documents=$(realpath "$WINEPREFIX/drive_c/users/$(id -un)/Documents")
    # The traces go to a folder whose name no Western code page holds, as a Chinese user's might.
    traces_unix="$WINEPREFIX/drive_c/kuv-课堂"
    traces='C:\kuv-课堂'
    winpath() { winepath -w "$1" 2>/dev/null; }
    export KUV_APP_KEY=DEMOKEY00000000000000000000000000001
    export KUV_APP_SECRET=DEMOSECRET00000000000000000000000002

    # play <folder> <script>: kuvctl.exe opens "KUV Classroom" and plays the script while
    # kuvagent.exe runs, both with the settings of locale=(...) added; the day's log, made
    # afresh with the level 2 in kuv.ini, and the traces are copied into the folder. Its status
    # is kuvctl's.
    locale=()
    play() {
        local folder=$1 script=$2 status=0
        rm -rf "$documents/KUVLog" "$traces_unix"
        mkdir -p "$documents/KUVLog" "$traces_unix"
        # Information lines too: they show that the level was read from kuv.ini.
        printf '[Log]\r\nLevel=2\r\n' >"$documents/KUVLog/kuv.ini"
        (
            cd "$folder"
            env "${locale[@]}" wine "$bin/kuvctl.exe" --window "KUV Classroom" --window-geometry 960x540+100+100 \
                --save-images pictures --image-chars 60 --script "$(winpath "$script")" \
                >kuvctl.jsonl 2>kuvctl.log &
            ctl=$!
            for _ in $(seq 1 300); do
                grep -q '"listening"' kuvctl.jsonl 2>/dev/null && break
                sleep 0.1
            done
            env "${locale[@]}" wine "$bin/kuvagent.exe" >agent.out 2>&1 &
            agent=$!
            status=0
            wait "$ctl" || status=$?
            tr -d '\r' <kuvctl.log
            [ "$status" -eq 0 ] || kill "$agent" 2>/dev/null || true
            wait "$agent" || true
            exit "$status"
        ) || status=$?
        wineserver -w
        cp -r "$documents/KUVLog" "$folder/KUVLog"
        cp "$traces_unix"/*.jsonl "$folder/" 2>/dev/null || true
        find "$traces_unix" -maxdepth 1 -name '*.avi' -exec cp {} "$folder/recording/" \;
        return "$status"
    }

    rm -rf "$out"
    mkdir -p "$out/screenshots" "$out/pictures" "$out/recording" "$out/windows" "$out/chinese/pictures" "$out/chinese/recording"
    # The settings as a Windows user gives them: the mapped Linux folders (Z:) for the
    # scenarios, a drive-letter path (C:) for the traces.
    KUVSIM_SCENARIO=$(winpath "$root/examples/scenarios/lesson.json")
    KUVREC_SCENARIO=$(winpath "$root/examples/recorder/start-refused-twice.json")
    export KUVSIM_SCENARIO KUVREC_SCENARIO KUVSIM_TRACE="$traces\sdk-trace.jsonl" KUVREC_TRACE="$traces\recorder-trace.jsonl"
    # The windows' places as the X server sees them, at the moments of three screenshots.
    (
        cd "$out"
        for shot in 2-meeting 4-share 6-moved; do
            for _ in $(seq 1 3000); do
                [ -s "screenshots/$shot.png" ] && break
                sleep 0.1
            done
            xwininfo -root -tree >"windows/$shot.txt" 2>&1 || true
        done
    ) &
    watcher=$!
    status=0
    play "$out" "$root/examples/class.jsonl" || status=$?
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
    [ "$status" -eq 0 ] || exit "$status"

    # The agent's Chinese log texts under the Chinese code page (936), which Wine takes from
    # the locale's name.
    echo "windows-test: the Chinese log texts under code page 936"
    # Wine reads file names and the environment in the Linux locale's character set, so the
    # locale must exist: a private copy, made once (localedef, from Debian's locales).
    locales=$build/wine/locale
    if [ ! -d "$locales/zh_CN.UTF-8" ]; then
        mkdir -p "$locales"
        localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8"
    fi
    locale=(LOCPATH="$locales" LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8)
    KUVSIM_SCENARIO=$(winpath "$root/tests/windows/chinese-log.json") play "$out/chinese" "$root/tests/windows/chinese-log.jsonl"
    exit
fi

build=$(realpath -m "${1:-build-windows}")
# Each part's time, so the stage's share of the test command shows.
took() {
    echo "windows-test: $1 took $((SECONDS - started)) s"
    started=$SECONDS
}
started=$SECONDS
status=0
scripts/windows-build.sh "$build" || status=$?
took "the Windows build"
if [ "$status" -eq 3 ]; then
    echo "windows-test: skipped: the Windows build has no Windows Qt (see above); the other stages go on"
    exit 0
fi
[ "$status" -eq 0 ] || exit "$status"

failures=()
status=0
scripts/xsession.sh "$0" --under-x "$build" lesson || status=$?
took "the lesson under Wine"
out=$build/demo
[ "$status" -eq 0 ] || failures+=("the lesson failed (kuvctl exit status $status): its failed step is above")
python3 "$root/scripts/windows-check.py" "$out" || failures+=("the checks of what the lesson left behind failed (above)")
took "the checks"
scripts/xsession.sh "$0" --under-x "$build" suites || failures+=("test programs under Wine (above)")
took "the test programs under Wine"
qt=$(sed -n 's/^KUV_WINDOWS_QT:PATH=//p' "$build/tree/CMakeCache.txt")
scripts/xsession.sh tests/windows/run-standin-tests.sh "$build/tree" "$qt" ||
    failures+=("the stand-ins' Windows test programs (above)")
took "the stand-ins' Windows test programs"

echo
if [ ${#failures[@]} -eq 0 ]; then
    echo "windows-test: passed: the lesson, its checks and the test programs under 32-bit Wine"
else
    for f in "${failures[@]}"; do
        echo "windows-test: FAILED: $f"
    done
fi
echo "  screenshots of the Wine desktop: $(ls "$out"/screenshots/*.png 2>/dev/null | tr '\n' ' ')"
echo "  link messages: $out/kuvctl.jsonl; SDK trace: $out/sdk-trace.jsonl; day's log: $out/KUVLog"
[ ${#failures[@]} -eq 0 ]
