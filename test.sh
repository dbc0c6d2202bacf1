#!/usr/bin/env bash
# Build everything, then run every test of every platform (Windows files
# under Wine) in one ctest run; arguments go to ctest.  With --debian13 as
# the first argument it then runs tools/debian13.sh: the Octave package and
# the Octave suites in a Debian 13 root (GNU Octave 9, GCC 14; as root).
set -euo pipefail
cd "$(dirname "$0")"
debian13=0
if [ "${1:-}" = --debian13 ]; then
  debian13=1
  shift
fi
./build.sh

# One Wine prefix for all Windows tests, made before they run side by side.
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1
wineserver -w

ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
if [ "$debian13" = 1 ]; then
  tools/debian13.sh
fi
