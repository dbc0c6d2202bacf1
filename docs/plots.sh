#!/usr/bin/env bash
# Remakes the speed plots: runs the benchmark with its size series
# (./bench.sh --growth --csv FILE, every Linux tree) into a file of its own,
# puts its rows in docs/bench.csv in place of those of this machine's kind
# of processor (plot_bench.py --merge: the other kinds' rows stay), then
# draws docs/growth.png and docs/floors.png from docs/bench.csv, every kind
# in it side by side.  Arguments go to bench.sh (--reps N, a section name:
# then this kind's rows are that section's alone); with --plot-only it only
# redraws the plots from the docs/bench.csv already there.  matplotlib comes
# with Debian's python3-matplotlib (installed here if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --if-missing --bench --docs
if [ "${1-}" = --plot-only ]; then
  shift
else
  run=$(mktemp --tmpdir bench.XXXXXX.csv)
  trap 'rm -f "$run"' EXIT
  ./bench.sh --growth --csv "$run" "$@"
  /usr/bin/python3 docs/plot_bench.py --merge "$run" docs/bench.csv
fi
/usr/bin/python3 docs/plot_bench.py docs/bench.csv docs
