#!/usr/bin/env bash
# Cross-compiles the code that is free of Qt for Windows, for i686 and x86_64, and runs each
# test program under Wine (32-bit Wine for i686, in a prefix of its own) inside a private X
# display.
# Prints each program's closing line; exits non-zero when a build or a program fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ "${1:-}" = "--under-x" ]; then
    # Second stage, inside scripts/xsession.sh: --under-x <work folder> <wine arch> <program>...
    work=$2
    export WINEARCH=$3
    shift 3
    export WINEPREFIX="$work/wineprefix"
    export WINEDEBUG=-all
    # No Mono or Gecko installer dialogs while the prefix is made.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Wine links the prefix's Documents to the user's own; a home of its own keeps the
    # programs' files away from the real one.
    export HOME="$work/home"
    unset XDG_CONFIG_HOME
    mkdir -p "$HOME"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "cross-test: making the Wine prefix (the first time takes a minute)"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
    failed=0
    for program in "$@"; do
        output="$work/$(basename "${program%.exe}").out"
        status=0
        # Programs named *Cp936Test run with the Chinese ANSI code page (936).
        codePage=()
        [[ $program == *Cp936Test.exe ]] && codePage=(LC_ALL=zh_CN.UTF-8)
        env "${codePage[@]}" wine "$program" >"$output" 2>&1 || status=$?
        closing=$(tr -d '\r' <"$output" | tail -n 1)
        echo "${closing:-$(basename "$program"): no output}"
        if [ "$status" -ne 0 ]; then
            failed=1
            echo "cross-test: $(basename "$program") ended with $status; its output:"
            tr -d '\r' <"$output" | sed 's/^/    /'
        fi
    done
    wineserver -w
    exit "$failed"
fi

jobs=${KUV_JOBS:-$(nproc)}
for arch in i686 x86_64; do
    dir="$root/build-cross-$arch"
    echo "cross-test: building for $arch in $dir"
    cmake -S cross -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cross/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$dir" -j "$jobs"
done

failed=0
for arch in i686:win32 x86_64:win64; do
    dir="$root/build-cross-${arch%%:*}"
    programs=()
    for program in "$dir"/*Test.exe; do
        [ -e "$program" ] && programs+=("$program")
    done
    if [ ${#programs[@]} -eq 0 ]; then
        echo "cross-test: no test programs in $dir"
        exit 1
    fi
    echo "cross-test: running the ${arch%%:*} programs under Wine (${arch#*:})"
    mkdir -p "$dir/wine"
    scripts/xsession.sh "$0" --under-x "$dir/wine" "${arch#*:}" "${programs[@]}" || failed=1
done
exit "$failed"
