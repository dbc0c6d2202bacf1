#!/usr/bin/env bash
# Every test of the trees that run natively here (the Linux trees, standin
# native in cmake/platforms.txt) under valgrind's memcheck, with the real
# files from dist/ (the plain build of build.sh): any invalid access, use of
# uninitialised memory or leak fails the test.  The strict-mode runs are left
# out (their guard pages do what memcheck does) and so are the binary checks,
# which run no plug-in, the Octave, release, gallery and compiler checks, which
# run Octave (the compilers' core tests build the sources memchecked here with
# other compilers), as does the benchmark's package case, the plot script's
# check of the benchmark's results files (docs/), which runs Python,
# the disassembly check of kernel_bank_smooth's core, which runs llvm-objdump,
# and the check that an x87 build stops, which runs the compiler.
# Arguments go to ctest.  Memcheck of 32-bit programs needs libc6-dbg:i386
# (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./build.sh >/dev/null

for tree in $(tools/platforms.sh standin=native | sed "s|^|build/|"); do
  ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" -E '/strict-|_binary$|/octave/|/release/|/gallery/|/compilers/|/package_bench_smoke$|/docs/|/no_fused_instruction$|/no_x87_build$' \
        -T memcheck --overwrite MemoryCheckCommand="$(command -v valgrind)" \
        --overwrite "MemoryCheckCommandOptions=--error-exitcode=99 --track-origins=yes \
--leak-check=full --errors-for-leak-kinds=definite,indirect,possible" "$@"
done
