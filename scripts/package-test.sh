#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and runs the unpacked agent
# against the unpacked kuvctl with an unpacked script and scenario, under a private X display.
# The programs must find the simulated SDK in the package through their run path alone.
# Run it inside a private network namespace: kuvctl listens on the agent's fixed port.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

deb=$(scripts/package.sh | tail -n 1)
fail() {
    echo "package-test: $*" >&2
    exit 1
}

# Each dependency names a package that is installed here, and the ones the programs link to
# are among them.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt5core5a libqt5gui5 libqt5widgets5 libqt5network5 libqt5websockets5 libxcb1 libc6; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
for package in $(sed -E 's/\([^)]*\)//g; s/\|[^,]*//g; s/,/ /g' <<<"$depends"); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        fail "dependency $package is not an installed package"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
usr=$unpacked/usr
for file in bin/kuvagent bin/kuvctl lib/kuvagent/libKUVSdk.so lib/kuvagent/librecorder.so \
    lib/kuvagent/librecorder_engine.so share/doc/kuvagent/stand-in-recorder.md share/doc/kuvagent/protocol.md \
    share/doc/kuvagent/README.md share/kuvagent/examples/login.jsonl \
    share/kuvagent/examples/scenarios/default-class.json; do
    [ -e "$usr/$file" ] || fail "the package holds no $file"
done
# ldd's whole output is read first: grep -q ending the pipe early would fail it under pipefail.
grep -qF "libKUVSdk.so => $usr/bin/../lib/kuvagent/libKUVSdk.so" <<<"$(ldd "$usr/bin/kuvagent")" ||
    fail "the unpacked agent does not find the packaged SDK: $(ldd "$usr/bin/kuvagent" | grep KUVSdk)"

"$usr/bin/kuvctl" --help | grep -qF "$usr/share/kuvagent/examples" ||
    fail "the unpacked kuvctl's --help does not name the unpacked examples"

export KUV_APP_KEY=PACKAGEKEY00000000000000000000000001
export KUV_APP_SECRET=PACKAGESECRET00000000000000000000002
export KUVSIM_SCENARIO=$usr/share/kuvagent/examples/scenarios/default-class.json
export HOME=$unpacked/home XDG_RUNTIME_DIR=$unpacked/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export usr
run() {
    xmessage -title "KUV Classroom" -geometry 640x360+50+50 "package test" &
    local window=$!
    "$usr/bin/kuvctl" --script "$usr/share/kuvagent/examples/login.jsonl" >"$HOME/kuvctl.out" 2>&1 &
    local ctl=$!
    for _ in $(seq 1 100); do
        ss -ltn 'sport = :3008' | grep -q LISTEN && break
        sleep 0.1
    done
    "$usr/bin/kuvagent" &
    local agent=$!
    local status=0
    wait "$ctl" || status=$?
    # After a failed script the agent would wait for its controller to come back.
    [ "$status" -eq 0 ] || kill "$agent" 2>/dev/null || true
    wait "$agent" || true
    kill "$window" 2>/dev/null || true
    if [ "$status" -ne 0 ]; then
        cat "$HOME/kuvctl.out" >&2
    fi
    return "$status"
}
export -f run
scripts/xsession.sh bash -c run || fail "the unpacked agent and kuvctl did not pass examples/login.jsonl"
grep -q '"kuvctl":"scriptPassed"' "$HOME/kuvctl.out" || fail "kuvctl did not report its script passed"
echo "package-test: $(basename "$deb") unpacked and ran examples/login.jsonl: passed"
