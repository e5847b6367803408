#!/usr/bin/env bash
# Fails when a C++ file differs from what the committed .clang-format makes
# of it; `clang-format -i <file>` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 -n 100 -P "$(nproc 2>/dev/null || echo 2)" \
        clang-format --dry-run --Werror 2>"$log"; then
    echo "These files are not formatted with .clang-format (run clang-format -i on them):" >&2
    grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$log" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
    exit 1
fi
