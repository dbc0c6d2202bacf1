#!/usr/bin/env bash
# Remakes the speed plots: runs the benchmark with its size series
# (./bench.sh --growth --csv docs/bench.csv, every Linux tree), then draws
# docs/growth.png and docs/floors.png from that file.  Arguments go to
# bench.sh (--reps N, a section name); with --plot-only it only redraws the
# plots from the docs/bench.csv already there.  matplotlib comes with
# Debian's python3-matplotlib (installed here if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --if-missing --bench --docs
if [ "${1-}" = --plot-only ]; then
  shift
else
  ./bench.sh --growth --csv docs/bench.csv "$@"
fi
/usr/bin/python3 docs/plot_bench.py docs/bench.csv docs
