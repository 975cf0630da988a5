#!/usr/bin/env bash
# Runs the commands of README.md's "Running by hand" as they are written there, in a folder
# where build/ is the build under test and examples/ the project's, with a private home.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
if [ -z "${DISPLAY:-}" ]; then
    echo "needs an X display (scripts/xsession.sh)"
    exit 77
fi
work=$(mktemp -d)
runner=
# The commands start programs in the background: all of them end with the run.
cleanup() {
    [ -n "$runner" ] && kill -- -"$runner" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
ln -s "$source_dir/examples" "$work/examples"
ln -s "$build_dir" "$work/build"
sed -n '/^## Running by hand/,/^## [^R]/p' "$source_dir/README.md" | sed -n 's/^    //p' >"$work/by-hand.sh"
grep -q kuvagent "$work/by-hand.sh"
cd "$work"
HOME=$work XDG_CONFIG_HOME=$work/.config setsid bash -e by-hand.sh &
runner=$!
for _ in $(seq 1 1200); do
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$runner" 2>/dev/null; then
    echo "the commands did not end within 120 s"
    exit 1
fi
wait "$runner"
grep -q '"scriptPassed"' kuvctl.jsonl
