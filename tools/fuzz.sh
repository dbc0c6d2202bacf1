#!/usr/bin/env bash
# Fuzz every command through the stand-in host for a while:
#   tools/fuzz.sh [SECONDS] [FUZZER...]
# SECONDS (default 20) per fuzzer, half with the host's guard pages after each
# block and half before them (STANDIN_STRICT=over, under), under ASan and
# UBSan.  First the seed corpora are replayed as tests (tools/asan.sh).  Each
# fuzzer starts from its seed corpus (fuzz/corpus/<command>/) and keeps what
# it finds in build/asan/fuzz/corpus/<command>/; its whole output goes to
# build/asan/fuzz/logs/<fuzzer>-<mode>.log.  A fuzzer that fails (a failing
# input, which it writes to build/asan/fuzz/crashes/, or any other error)
# ends the run with an error, the end of its log and the input's path.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
half=$((seconds / 2 > 0 ? seconds / 2 : 1))
out=build/asan/fuzz
mkdir -p "$out/logs" "$out/crashes"

replay=$out/logs/corpus-replay.log
if ! tools/asan.sh -R '_fuzz_corpus($|/)' >"$replay" 2>&1; then
  cat "$replay" >&2
  echo "fuzz.sh: the seed corpora do not replay cleanly (log: $replay)" >&2
  exit 1
fi

run=build/asan/run
fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
  for f in "$run"/*_fuzz; do fuzzers+=("${f##*/}"); done
fi
# What an earlier run left must not be taken for this run's finding.
for f in "${fuzzers[@]}"; do
  rm -f "$out/crashes/${f%_fuzz}-"* "$out/logs/$f-"*.log
done

export LD_LIBRARY_PATH="$PWD/$run"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for f in "${fuzzers[@]}"; do
  command=${f%_fuzz}
  work=$out/corpus/$command
  mkdir -p "$work"
  for mode in over under; do
    log=$out/logs/$f-$mode.log
    echo "== $f, STANDIN_STRICT=$mode, $half s"
    status=0
    STANDIN_STRICT=$mode "$run/$f" -max_total_time="$half" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$out/crashes/$command-" "$work" "fuzz/corpus/$command" >"$log" 2>&1 ||
      status=$?
    grep -E '^(#[0-9]+[[:space:]]+DONE|Done [0-9]+ runs)' "$log" || true   # the summary alone
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$log" >&2
      echo "fuzz.sh: $f failed with status $status under STANDIN_STRICT=$mode (log: $log)" >&2
      inputs=("$out/crashes/$command-"*)
      if [ -e "${inputs[0]}" ]; then
        echo "fuzz.sh: failing input: ${inputs[*]}" >&2
      else
        echo "fuzz.sh: no failing input was written" >&2
      fi
      exit 1
    fi
  done
done
