#!/usr/bin/env bash
# The agent's main job on a development machine: installs what is missing, builds, and runs
# the agent against the simulated SDK and the reference controller kuvctl inside a private X
# display. kuvctl prints every message of the link as one JSON line while it plays a script
# (default examples/demo.jsonl: start-up chain, a heartbeat, a command, quit).
#
#   scripts/demo.sh [script.jsonl]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
script=$(realpath "${1:-examples/demo.jsonl}")

scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j "$(nproc)" --target kuvagent kuvctl

# Demo credentials in the form the simulated SDK accepts (36 letters and digits each).
export KUV_APP_KEY=${KUV_APP_KEY:-DEMOKEY00000000000000000000000000001}
export KUV_APP_SECRET=${KUV_APP_SECRET:-DEMOSECRET00000000000000000000000002}
export KUVSIM_TRACE=${KUVSIM_TRACE:-$root/build/demo-trace.jsonl}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

run() {
    # The controller's window: the agent follows it by its title and ends when it goes.
    xmessage -title "KUV Classroom" -geometry 960x540+100+100 "KUV controller window" &
    local window=$!
    build/tools/kuvctl/kuvctl --script "$script" &
    local ctl=$!
    # The agent tries to connect once at start, so let kuvctl listen first.
    for _ in $(seq 1 100); do
        ss -ltn 'sport = :3008' | grep -q LISTEN && break
        sleep 0.1
    done
    build/src/kuvagent &
    local agent=$!
    local status=0
    wait "$ctl" || status=$?
    wait "$agent" || true
    kill "$window" 2>/dev/null || true
    echo "kuvctl exit status: $status (SDK trace in $KUVSIM_TRACE)"
    return "$status"
}
export -f run
export script
scripts/xsession.sh bash -c run
