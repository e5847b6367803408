#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program with
# the traces given on the command line.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"

exec build/src/orvane "$@"
