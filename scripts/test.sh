#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every test headless,
# once in a plain build and once with AddressSanitizer and UndefinedBehaviorSanitizer, plays
# the demo, builds against vendor folders made of the stand-ins, then cross-compiles the
# Windows code and runs its tests under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh

jobs=$(nproc)

build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    scripts/xsession.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== formatting"
scripts/format.sh --check

echo "== plain build"
build_and_test build

echo "== the demo lesson"
env -u DISPLAY scripts/demo.sh

echo "== Debian package: built, unpacked, run"
scripts/package-test.sh

echo "== the vendor's libraries selected by their path settings (folders made of the stand-ins)"
scripts/vendor-build-test.sh

echo "== sanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build_and_test build-asan -DKUV_SANITIZE=ON

if [ -x scripts/cross-test.sh ]; then
    echo "== Windows cross-compile and Wine"
    scripts/cross-test.sh
fi

echo "== 32-bit Windows: the whole tree cross-built, the demo lesson under Wine"
scripts/windows-test.sh
