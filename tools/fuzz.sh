#!/usr/bin/env bash
# Fuzz every command through the stand-in host for a while:
#   tools/fuzz.sh [SECONDS] [FUZZER...]
# SECONDS (default 20) per fuzzer, half with the host's guard pages after each
# block and half before them (STANDIN_STRICT=over, under), under ASan and
# UBSan.  Each starts from its seed corpus (fuzz/corpus/<command>/) and keeps
# what it finds in build/asan/fuzz/corpus/<command>/; a failing input is
# written to build/asan/fuzz/crashes/ and ends the run with an error.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
tools/asan.sh -R '_fuzz_corpus$' >/dev/null

run=build/asan/run
fuzzers=("$@")
[ ${#fuzzers[@]} -gt 0 ] || fuzzers=($(cd "$run" && ls *_fuzz))
export LD_LIBRARY_PATH="$PWD/$run"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for f in "${fuzzers[@]}"; do
  command=${f%_fuzz}
  work=build/asan/fuzz/corpus/$command
  mkdir -p "$work" build/asan/fuzz/crashes
  for mode in over under; do
    echo "== $f, STANDIN_STRICT=$mode, $((seconds / 2 > 0 ? seconds / 2 : 1)) s"
    STANDIN_STRICT=$mode "$run/$f" -max_total_time=$((seconds / 2 > 0 ? seconds / 2 : 1)) \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="build/asan/fuzz/crashes/$command-" \
      "$work" "fuzz/corpus/$command" 2>&1 | grep -E '^(==|#[0-9]+ *DONE|stat::number_of_executed_units|[A-Za-z_]+_fuzz:|SUMMARY)|ERROR' || true
    if ls build/asan/fuzz/crashes/"$command"-* >/dev/null 2>&1; then
      echo "$f: failing input in build/asan/fuzz/crashes/" >&2
      exit 1
    fi
  done
done
