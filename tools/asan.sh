#!/usr/bin/env bash
# Every native test under AddressSanitizer and UndefinedBehaviorSanitizer: a
# clang tree of its own (build/asan) whose plug-ins, stand-in host and tests
# are all instrumented, its plug-ins written to build/asan/dist, not dist/.
# It also builds the fuzzers (tools/fuzz.sh runs them).  Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --if-missing

tree=build/asan
cmake --no-warn-unused-cli -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-x86_64-clang.cmake \
      -DPLATFORM_NAME=linux-x86_64-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSANITIZE=address,undefined -DFUZZERS=ON -DDIST_DIR="$PWD/$tree/dist" >/dev/null
cmake --build "$tree" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" "$@"
