#!/usr/bin/env bash
# Formats every C++ source of the project with the repository's .clang-format.
# --check changes nothing: it names each file that is not formatted and fails if there is one,
# and otherwise says how many files it checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=fix
if [ "${1:-}" = "--check" ]; then
    mode=check
fi

mapfile -d '' files < <(find src kuvsdk simsdk simcommon recorder simrecorder os tools tests bench cross \
    \( -name '*.h' -o -name '*.cpp' \) -type f -print0 | sort -z)

if [ "$mode" = fix ]; then
    clang-format -i "${files[@]}"
    echo "format: ${#files[@]} files formatted"
    exit 0
fi

# One run over every file; each complaint names its file first.
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1) && exit_code=0 || exit_code=$?
if [ "$exit_code" -ne 0 ]; then
    echo "format: not formatted (run scripts/format.sh):"
    grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/    /'
    exit 1
fi
echo "format: ${#files[@]} files checked, none needs formatting"
