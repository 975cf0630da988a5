#!/usr/bin/env bash
# Builds the agent the way the Windows build does with the vendor's KUVSdk and recorder
# (KUV_VENDOR_SDK_DIR, KUV_VENDOR_RECORDER_DIR), against vendor folders laid out as documented
# but made from our own declarations and the stand-ins' libraries, since the vendor's files are
# not on these machines. Checks that each setting refuses a folder without its header or its
# library, that the settings select the folders' headers and libraries and build no stand-in and
# no test, that a changed setting is followed, and that the agent built so logs in and records
# through them.
# Run it inside a private network namespace: kuvctl listens on the agent's fixed port.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${KUV_JOBS:-$(nproc)}

fail() {
    echo "vendor-build-test: $*" >&2
    exit 1
}

# The stand-ins' libraries come from the plain build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$jobs" --target KUVSdk recorder >/dev/null

work=$root/build-vendor
vendor=$work/vendor
# Copies keep their times, so a build made before is brought up to date, not redone.
rm -rf "$vendor"
mkdir -p "$vendor/sdk/include" "$vendor/sdk/lib" "$vendor/recorder/include" "$vendor/recorder/lib"
cp -rp kuvsdk/include/kuvsdk "$vendor/sdk/include/"
cp -p build/simsdk/libKUVSdk.so "$vendor/sdk/lib/"
cp -rp recorder/include/recorder "$vendor/recorder/include/"
# The stand-in finds its recording module beside itself.
cp -p build/simrecorder/librecorder.so build/simrecorder/librecorder_engine.so "$vendor/recorder/lib/"
mkdir -p "$vendor/empty/include/kuvsdk" "$vendor/empty/include/recorder" "$vendor/empty/lib"
touch "$vendor/empty/include/kuvsdk/kuvsdk.h" "$vendor/empty/include/recorder/recorder.h"

# A folder without the header or without the import library stops the configure step.
refused() {
    local setting=$1 dir=$2 expected=$3
    local log=$work/refused.log
    rm -rf "$work/refused"
    if cmake -S . -B "$work/refused" -D"$setting=$dir" >"$log" 2>&1; then
        fail "$setting=$dir was accepted"
    fi
    grep -q "$expected" "$log" || fail "$setting=$dir: no \"$expected\" in: $(cat "$log")"
}
refused KUV_VENDOR_SDK_DIR "$vendor/recorder" "KUV_VENDOR_SDK_DIR: no include/kuvsdk/kuvsdk.h"
refused KUV_VENDOR_RECORDER_DIR "$vendor/sdk" "KUV_VENDOR_RECORDER_DIR: no include/recorder/recorder.h"
refused KUV_VENDOR_SDK_DIR "$vendor/empty" "KUV_VENDOR_SDK_DIR: no import library of KUVSdk"
refused KUV_VENDOR_RECORDER_DIR "$vendor/empty" "KUV_VENDOR_RECORDER_DIR: no import library of recorder"
rm -rf "$work/refused" "$work/refused.log"

# A build that is configured again with another folder takes that folder's library.
cp -rp "$vendor/recorder" "$vendor/recorder-2"
switch=$work/switch
rm -rf "$switch"
cmake -S . -B "$switch" -DKUV_VENDOR_RECORDER_DIR="$vendor/recorder" >/dev/null
cmake -S . -B "$switch" -DKUV_VENDOR_RECORDER_DIR="$vendor/recorder-2" >"$work/switch.log"
grep -q "Screen recorder: the vendor's, $vendor/recorder-2/lib/librecorder.so" "$work/switch.log" ||
    fail "a new KUV_VENDOR_RECORDER_DIR kept the library found before: $(grep recorder "$work/switch.log")"
rm -rf "$switch" "$work/switch.log"

build=$work/build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKUV_VENDOR_SDK_DIR="$vendor/sdk" \
    -DKUV_VENDOR_RECORDER_DIR="$vendor/recorder" >"$work/configure.log"
grep -q "Meeting SDK: the vendor's, $vendor/sdk/lib/libKUVSdk.so" "$work/configure.log" ||
    fail "the SDK is not the vendor folder's: $(cat "$work/configure.log")"
grep -q "Screen recorder: the vendor's, $vendor/recorder/lib/librecorder.so" "$work/configure.log" ||
    fail "the recorder is not the vendor folder's: $(cat "$work/configure.log")"
cmake --build "$build" -j "$jobs" --target kuvagent kuvctl >/dev/null

# No stand-in and no test is part of this build.
targets=$(cmake --build "$build" --target help)
for target in KUVSdk recorder recorder_engine kuvsim_control recorder_control test_share; do
    ! grep -qx "\.\.\. $target" <<<"$targets" || fail "the vendor build has the target $target"
done
# The agent's code reads the vendor folders' headers, never our declarations.
agent_units=$(grep -F '"command"' "$build/compile_commands.json" | grep -F "$root/src/")
grep -qF -- "-I$vendor/sdk/include" <<<"$agent_units" || fail "the agent is not compiled with the vendor's SDK headers"
grep -qF -- "-I$vendor/recorder/include" <<<"$agent_units" ||
    fail "the agent is not compiled with the vendor's recorder headers"
! grep -qF -e "$root/kuvsdk/include" -e "$root/recorder/include" <<<"$agent_units" ||
    fail "the agent is compiled with our declarations beside the vendor's"
# ldd's whole output is read first: grep -q ending the pipe early would fail it under pipefail.
agent_libraries=$(ldd "$build/src/kuvagent")
grep -qF "libKUVSdk.so => $vendor/sdk/lib/libKUVSdk.so" <<<"$agent_libraries" ||
    fail "the agent does not run on the vendor folder's SDK: $(ldd "$build/src/kuvagent" | grep KUVSdk)"
grep -qF "librecorder.so => $vendor/recorder/lib/librecorder.so" <<<"$agent_libraries" ||
    fail "the agent does not run on the vendor folder's recorder: $(ldd "$build/src/kuvagent" | grep recorder)"

# The agent built so logs in and records a playable file.
run_dir=$work/run
rm -rf "$run_dir"
mkdir -p "$run_dir/home"
cat >"$run_dir/lesson.jsonl" <<EOF
{"waitConnected": 30000}
{"send": {"type": "initAndLogin", "data": {"token": "vendor-build-token", "isCustom": true, "wndName": "KUV Classroom"}}}
{"expect": {"type": "statusCb", "status": "loginResult", "code": 2}, "timeout": 30000}
{"send": {"type": "startRecord", "data": {"path": "$run_dir/record.mkv"}}}
{"expect": {"type": "startRecordIsSuc", "isSuc": true}, "timeout": 30000}
{"expectNone": {"type": "errInfo"}, "for": 1000}
{"send": {"type": "stopRecord"}}
{"expect": {"type": "statusCb", "status": "stopRecord", "code": 0}, "timeout": 30000}
{"send": {"type": "quitKuv"}}
{"expectClosed": 10000}
EOF
export KUV_APP_KEY=VENDORKEY000000000000000000000000001
export KUV_APP_SECRET=VENDORSECRET000000000000000000000002
export HOME=$run_dir/home XDG_RUNTIME_DIR=$run_dir/run
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset KUVSIM_SCENARIO KUVREC_SCENARIO
export build run_dir
run() {
    "$build/tools/kuvctl/kuvctl" --window "KUV Classroom" --script "$run_dir/lesson.jsonl" \
        >"$run_dir/kuvctl.out" 2>&1 &
    local ctl=$!
    for _ in $(seq 1 100); do
        grep -q '"listening"' "$run_dir/kuvctl.out" 2>/dev/null && break
        sleep 0.1
    done
    "$build/src/kuvagent" &
    local agent=$!
    local status=0
    wait "$ctl" || status=$?
    [ "$status" -eq 0 ] || kill "$agent" 2>/dev/null || true
    wait "$agent" || true
    [ "$status" -eq 0 ] || cat "$run_dir/kuvctl.out" >&2
    return "$status"
}
export -f run
scripts/xsession.sh bash -c run || fail "the agent built on the vendor folders did not log in and record"
ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$run_dir/record.mkv" |
    grep -q . || fail "the recording $run_dir/record.mkv has no video stream"
echo "vendor-build-test: built on vendor folders made of the stand-ins; logged in and recorded: passed"
