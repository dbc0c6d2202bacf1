#!/usr/bin/env bash
# Install, from Debian's archive, what the build and the tests need.  With
# --if-missing it does nothing when every package is already there; with
# --bench it adds what the benchmark's peers need (./bench.sh), with --docs
# what draws the speed plots (docs/plots.sh); neither is needed by a test.
set -euo pipefail

packages=(
  cmake make g++ gcc python3 binutils libgtest-dev googletest  # native build, tests
  g++-12-multilib linux-libc-dev:i386                          # 32-bit Linux (not g++-multilib,
                                                               # which no cross GCC installs beside)
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64   # Windows
  wine wine64 wine32:i386                                      # Windows files run here
  g++-aarch64-linux-gnu libc6-dev-arm64-cross                  # 64-bit Arm Linux test trees (GCC,
  libstdc++-12-dev-arm64-cross qemu-user                       # Clang's sysroot), run under qemu
  clang lld llvm                                               # macOS (ld64.lld, llvm-objdump)
  octave                                                       # real host of .mexa64 (tests/octave)
  gnuplot-nox fonts-freefont-otf                               # the help files' demos draw in octave-cli
  debootstrap                                                  # the Debian 13 root of tools/debian13.sh
  liboctave-dev make zip unzip                                 # release: in-host build, package, archives
  g++-11 clang-13 clang-15                                     # the package built by each compiler (tests/compilers)
  libclang-rt-14-dev valgrind                                  # sanitizers, fuzzers, memcheck
  gcovr                                                        # tools/coverage.sh
  python3-clang-14 libclang1-14                                # tools/mutate.py (libclang reads the sources)
  libc6-dbg:i386                                               # memcheck of 32-bit programs
  clang-format shellcheck                                      # tools/lint.sh
)

if_missing=0
for a in "$@"; do
  case "$a" in
    --if-missing) if_missing=1 ;;
    --bench) packages+=(python3-numpy python3-scipy       # SciPy, OpenCV and igraph,
                        python3-opencv python3-igraph) ;; # run by /usr/bin/python3
    --docs) packages+=(python3-matplotlib) ;;             # the plots, run by /usr/bin/python3
    *) echo "usage: $0 [--if-missing] [--bench] [--docs]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "$if_missing" = 1 ] && [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${packages[@]}"
