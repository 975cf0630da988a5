#!/usr/bin/env bash
# A whole lesson in one command: installs what is missing, builds, opens the controller's
# window through kuvctl and runs the agent against the simulated SDK's class scenario
# (examples/scenarios/lesson.json, or the scenario given) and the stand-in recorder while
# kuvctl plays examples/class.jsonl (or the script given). One progress line per step names
# the reports it got; a failed step says what was expected and what came, and the demo exits
# non-zero; so does a recording that ffprobe cannot read. Without a display it starts Xvfb and
# the openbox window manager; with one ($DISPLAY answers) it uses it.
#
#   scripts/demo.sh [script.jsonl [scenario.json]]
#
# Everything it makes goes to $KUV_DEMO_DIR (default build/demo): screenshots/, pictures/
# (the camera preview's pictures), recording/ (the agent's working folder is the demo's, so a
# relative "path" of "startRecord" lands here), sdk-trace.jsonl, kuvctl.jsonl (every message
# of the link) and home/Documents/KUVLog (the agent's log of the day).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
script=$(realpath "${1:-examples/class.jsonl}")
scenario=$(realpath "${2:-examples/scenarios/lesson.json}")
out=$(realpath -m "${KUV_DEMO_DIR:-build/demo}")

scripts/setup.sh >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "${KUV_JOBS:-$(nproc)}" --target kuvagent kuvctl >/dev/null

rm -rf "$out"
mkdir -p "$out/screenshots" "$out/pictures" "$out/recording" "$out/home/Documents/KUVLog"
# Information lines too, so the log tells the lesson's course.
printf '[Log]\nLevel=2\n' >"$out/home/Documents/KUVLog/kuv.ini"

# Demo credentials in the form the simulated SDK accepts (36 letters and digits each).
export KUV_APP_KEY=${KUV_APP_KEY:-DEMOKEY00000000000000000000000000001}
export KUV_APP_SECRET=${KUV_APP_SECRET:-DEMOSECRET00000000000000000000000002}
export KUVSIM_TRACE=$out/sdk-trace.jsonl
export KUVSIM_SCENARIO=$scenario
unset KUVREC_SCENARIO
# The agent's log and settings stay in the demo's folder; the display stays reachable.
export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}
export HOME=$out/home
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export script out

run() {
    cd "$out"
    "$root/build/tools/kuvctl/kuvctl" --window "KUV Classroom" --window-geometry 960x540+100+100 \
        --save-images pictures --image-chars 60 --script "$script" >kuvctl.jsonl &
    local ctl=$!
    # The agent tries to connect once at start, so let kuvctl listen first.
    for _ in $(seq 1 100); do
        grep -q '"listening"' kuvctl.jsonl 2>/dev/null && break
        sleep 0.1
    done
    "$root/build/src/kuvagent" &
    local agent=$!
    local status=0
    wait "$ctl" || status=$?
    # After a failed step the agent would wait for its controller to come back.
    [ "$status" -eq 0 ] || kill "$agent" 2>/dev/null || true
    wait "$agent" || true
    return "$status"
}
export -f run
export root

status=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    bash -c run || status=$?
else
    scripts/xsession.sh bash -c run || status=$?
fi

# Every recording the lesson made must be a file FFmpeg can play: a video stream and a length;
# a recording the agent reported as started must be there.
recordings=()
recording_status=0
for file in "$out"/recording/*; do
    [ -f "$file" ] || continue
    summary=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height:format=duration \
        -of default=noprint_wrappers=1:nokey=1 "$file" 2>&1) || true
    read -r codec width height seconds rest <<<"$(tr '\n' ' ' <<<"$summary")" || true
    if [ -n "$height" ] && [ -z "$rest" ] && awk -v s="$seconds" 'BEGIN { exit !(s + 0 > 0) }'; then
        recordings+=("$file ($codec ${width}x$height, $(printf '%.1f' "$seconds") s)")
    else
        recordings+=("$file (NOT PLAYABLE: ${summary:-no video stream})")
        recording_status=1
    fi
done
if [ ${#recordings[@]} -eq 0 ] && grep -q '"isSuc":true' "$out/kuvctl.jsonl" 2>/dev/null; then
    recordings+=("none in $out/recording, though the agent reported a recording started")
    recording_status=1
fi

echo
if [ "$status" -eq 0 ] && [ "$recording_status" -eq 0 ]; then
    echo "demo: the lesson passed"
elif [ "$status" -eq 0 ]; then
    echo "demo: FAILED: the recording is missing or not playable"
    status=1
else
    echo "demo: FAILED (kuvctl exit status $status): the failed step, what it expected and what came are above"
fi
echo "  screenshots:   $out/screenshots ($(ls "$out/screenshots" | wc -l) files)"
echo "  pictures:      $out/pictures ($(ls "$out/pictures" | wc -l) camera preview pictures)"
if [ ${#recordings[@]} -eq 0 ]; then
    echo "  recording:     none in $out/recording"
else
    for r in "${recordings[@]}"; do
        echo "  recording:     $r"
    done
fi
echo "  SDK trace:     $out/sdk-trace.jsonl"
echo "  link messages: $out/kuvctl.jsonl"
echo "  day's log:     $(ls -d "$out"/home/Documents/KUVLog/*.log 2>/dev/null | head -n 1 || echo "$out/home/Documents/KUVLog")"
exit "$status"
