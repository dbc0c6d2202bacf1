#!/usr/bin/env bash
# Build everything, then run the benchmark of every Linux tree that has one:
# each command's program (build/NAME/bench/programs.txt) prints its tables.
# Arguments go to each program (--reps N, --no-peer, --filter TEXT,
# --plugin NAME, --growth, --csv FILE, a section name).  The
# SciPy peer runs through /usr/bin/python3 with Debian's python3-scipy
# (installed here if missing).  --csv FILE starts FILE afresh, then every
# tree appends its rows to it.
set -euo pipefail
args=("$@")
for ((k = 0; k + 1 < ${#args[@]}; k++)); do
  if [ "${args[k]}" = --csv ]; then
    # Relative to where bench.sh was called, before the cd below.
    case ${args[k+1]} in /*) ;; *) args[k+1]="$PWD/${args[k+1]}" ;; esac
    : > "${args[k+1]}"
  fi
done
set -- "${args[@]}"
cd "$(dirname "$0")"
tools/install-deps.sh --if-missing --bench
./build.sh >/dev/null
ran=0
for p in $(tools/platforms.sh bench=yes); do
  list="build/$p/bench/programs.txt"
  [ -f "$list" ] || { echo "bench.sh: $list is missing: build/$p was configured without its benchmark" >&2; exit 1; }
  while IFS= read -r program; do
    [ -n "$program" ] || continue
    [ -x "$program" ] || { echo "bench.sh: $program (of $list) was not built" >&2; exit 1; }
    status=0
    LD_LIBRARY_PATH="$PWD/build/$p/run" "$program" "$@" </dev/null || status=$?
    case $status in
      0) ran=$((ran + 1)) ;;
      3) ;;                  # the sections named are another program's
      *) exit $status ;;
    esac
  done < "$list"
done
[ $ran -gt 0 ] || { echo "bench.sh: no tree has the sections named" >&2; exit 1; }
# Each command timed in Octave, in each tree whose files Octave loads: the
# installed package's and the ready-built file, beside the interface's own
# cost of the outputs (bench/package_bench.m).
for p in $(tools/platforms.sh octave=yes); do
  script="build/$p/bench/package_bench.cmake"
  [ -f "$script" ] || { echo "bench.sh: $script is missing: build/$p was configured without Octave" >&2; exit 1; }
  cmake -P "$script"
done
