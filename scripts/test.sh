#!/usr/bin/env bash
# The one test command: installs what is missing, builds, and runs every test headless,
# once in a plain build and once with AddressSanitizer and UndefinedBehaviorSanitizer, plays
# the demo, builds against vendor folders made of the stand-ins, then cross-compiles the
# Windows code and runs its tests under Wine.
#
# KUV_JOBS sets how many jobs the builds and test runs use (default: every core, nproc).
# Each stage prints its time; a summary of all stages ends the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

jobs=${KUV_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "test.sh: KUV_JOBS must be a whole number of 1 or more, not \"$jobs\"" >&2
    exit 2
fi
# The scripts the stages run take the same setting.
export KUV_JOBS=$jobs

summary=()
started=$SECONDS

duration() {
    printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

print_summary() {
    echo "== summary ($jobs jobs, $(duration $((SECONDS - started))) in all)"
    printf '   %s\n' "${summary[@]}"
}

# Runs one stage with errexit in force (a function called from a condition would lose it),
# prints its time, and on failure the summary so far.
stage() {
    local name=$1
    shift
    echo "== $name"
    local start=$SECONDS rc=0
    set +e
    (
        set -e
        "$@"
    )
    rc=$?
    set -e
    local took
    took=$(duration $((SECONDS - start)))
    if [ "$rc" -ne 0 ]; then
        summary+=("FAILED  $took  $name (exit code $rc)")
        echo "== $name: FAILED after $took"
        print_summary
        exit "$rc"
    fi
    summary+=("passed  $took  $name")
    echo "== $name: passed in $took"
}

build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    scripts/xsession.sh ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

sanitizer_build_and_test() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        build_and_test build-asan -DKUV_SANITIZE=ON
}

stage "packages" scripts/setup.sh
stage "formatting" scripts/format.sh --check
stage "plain build" build_and_test build
stage "the demo lesson" env -u DISPLAY scripts/demo.sh
stage "Debian package: built, unpacked, run" scripts/package-test.sh
stage "the vendor's libraries selected by their path settings (folders made of the stand-ins)" \
    scripts/vendor-build-test.sh
stage "sanitizer build" sanitizer_build_and_test
if [ -x scripts/cross-test.sh ]; then
    stage "Windows cross-compile and Wine" scripts/cross-test.sh
fi
stage "32-bit Windows: the whole tree cross-built, the demo lesson under Wine" scripts/windows-test.sh
print_summary
