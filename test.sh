#!/usr/bin/env bash
# Build everything, then run every test of every platform (Windows files
# under Wine) in one ctest run.
set -euo pipefail
cd "$(dirname "$0")"
./build.sh

# One Wine prefix for all Windows tests, made before they run side by side.
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1
wineserver -w

ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
