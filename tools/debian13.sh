#!/usr/bin/env bash
# The Octave package and the Octave suites in Debian 13 (trixie: GNU Octave 9,
# GCC 14), in a root made with debootstrap from the Debian archive apt uses
# here, holding octave, octave-dev and g++:
#   tools/debian13.sh [--fresh]
# Run as root after ./build.sh.  In the root it runs, each step named:
#   package     the README's package lines (tests/release/check_package.m):
#               pkg install of the built package, load, help, describe,
#               news, list, pkg test, the Octave suite on the installed
#               commands, the Gallery lines, a second install, uninstall
#   crashproof  the crash-proof suite on the commands pkg install built
#   same-as-ready  those functions beside the ready-built files in one
#               Octave: every error, dataaddr's addresses, memory after
#               failed calls (tests/octave/same_as_ready.m)
#   ready-built the Octave suite and the crash-proof suite on the ready-built
#               .mexa64 files of dist/
#   benchmark   bench/package_bench.m: each command timed in Octave 9, the
#               ready-built file beside the package's function, on one core
#               (BENCH_CPU, the last one unless set)
# The root is kept in build/debian13/root, so a second run only copies the
# tests in and runs them; --fresh makes it again.  DEBIAN_MIRROR overrides
# the archive read from apt's sources.  Anything missing (root, debootstrap,
# the archive, the build) stops it with a message naming it, and any step
# that fails ends it with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
suite=trixie
packages=(octave octave-dev g++ make python3 gnuplot-nox fonts-freefont-otf)
cache=build/debian13
root=$cache/root
fail() { echo "debian13.sh: $*" >&2; exit 1; }

fresh=0
for a in "$@"; do
  case $a in
    --fresh) fresh=1 ;;
    *) echo "usage: $0 [--fresh]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap and chroot); run it as root"
command -v debootstrap >/dev/null || fail "debootstrap not found: tools/install-deps.sh installs it"
command -v unshare >/dev/null || fail "unshare not found (util-linux)"

# The release and files the build made, and the manifest of the tree whose
# files Octave loads.
tree=build/linux-x86_64
manifest=$tree/release-manifest.txt
[ -f "$manifest" ] || fail "$manifest missing: run ./build.sh first"
name=$(sed -n 's/^name //p' "$manifest")
version=$(sed -n 's/^version //p' "$manifest")
commands=$(sed -n 's/^command \([^ ]*\) .*/\1/p' "$manifest")
tarball=dist/release/$name-$version.tar.gz
shim=$tree/tests/octave/shim
[ -f "$tarball" ] || fail "$tarball missing: run ./build.sh first"
for c in $commands; do
  [ -f "dist/$c.mexa64" ] || fail "dist/$c.mexa64 missing: run ./build.sh first"
done
ls "$shim"/lib*.so >/dev/null 2>&1 || fail "no Octave shims in $shim: run ./build.sh first"

# The Debian archive apt uses here: the first URI of a deb822 stanza or a
# one-line deb entry that serves this release's own suite (not -security).
mirror() {
  local codename f
  codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v c="$codename" '
      /^[ \t]*$/ { if (uri != "" && ok) { print uri; exit } uri = ""; ok = 0; next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == c) ok = 1 }
      END { if (uri != "" && ok) print uri }
    ' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v c="$codename" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($(i+1) == c) print $i; break } }' "$f"
  done
}
archive=${DEBIAN_MIRROR:-$(mirror | sed -n 1p)}
[ -n "$archive" ] || fail "no Debian archive in apt's sources (/etc/apt/sources.list*); set DEBIAN_MIRROR"

# in_root COMMAND...: run a command in the root ($target, else $root), with
# /proc mounted in a mount namespace of its own (gone when it ends) and a
# plain environment.
in_root() {
  # shellcheck disable=SC2016 # $0 and $@ are the inner shell's
  unshare --mount --propagation private -- sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' \
    "${target:-$root}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb "$@"
}

# The root, made once: debootstrap's base, then the packages from the
# archive, in a folder of its own that replaces the kept root only once
# complete (a failed run leaves the last root as it was).
stamp="$suite ${packages[*]} $archive"
if [ "$fresh" = 1 ] || [ ! -d "$root" ] || [ "$(cat "$cache/root.stamp" 2>/dev/null)" != "$stamp" ]; then
  target=$cache/root.new
  rm -rf "$target"
  mkdir -p "$cache"
  echo "== making the Debian 13 root from $archive (log: $cache/debootstrap.log)"
  if ! debootstrap --variant=minbase "$suite" "$target" "$archive" > "$cache/debootstrap.log" 2>&1; then
    tail -20 "$cache/debootstrap.log" >&2
    fail "debootstrap of $suite from the archive $archive failed (log: $cache/debootstrap.log)"
  fi
  cp /etc/resolv.conf "$target/etc/resolv.conf"
  echo "== installing ${packages[*]} (log: $cache/apt.log)"
  if ! in_root sh -c "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ${packages[*]}" \
       > "$cache/apt.log" 2>&1; then
    tail -20 "$cache/apt.log" >&2
    fail "installing ${packages[*]} in the root from $archive failed (log: $cache/apt.log)"
  fi
  in_root apt-get clean
  rm -rf "$root" "$cache/root.stamp"
  mv "$target" "$root"
  unset target
  echo "$stamp" > "$cache/root.stamp"
fi
in_root sh -c 'octave-cli --version | head -1; g++ --version | head -1'

# What the steps read, copied afresh into /sparsepix of the root.
work=$root/sparsepix
rm -rf "$work"
mkdir -p "$work/tests" "$work/dist" "$work/shim" "$work/release"
cp -r tests/octave tests/release tests/crashproof "$work/tests/"
cp README.md "$work/"
cp "$manifest" "$work/release-manifest.txt"
cp "$tarball" "$work/release/"
cp "$shim"/lib*.so "$work/shim/"
mkdir -p "$work/bench" "$work/reference"
cp bench/package_bench.m bench/output_only.cpp "$work/bench/"
cp reference/same_bytes.m "$work/reference/"
for c in $commands; do
  cp "dist/$c.mexa64" "dist/$c.m" "$work/dist/"
  mkdir -p "$work/$c" && cp "$c/errors.txt" "$work/$c/"   # the suites' table of its errors
done

octave_run() {   # octave_run DIR CODE: CODE in octave-cli in DIR of the root, the suite on the path
  # shellcheck disable=SC2016 # $0 and $1 are the inner shell's
  in_root sh -c "cd \"\$0\" && exec octave-cli --quiet --norc --no-history --eval \"\$1\"" "$1" \
    "addpath('/sparsepix/tests/octave', '/sparsepix/tests/release'); $2"
}
failed=()
step() {   # step NAME COMMAND...: run one step, note it if it fails
  echo "== $1"
  if "${@:2}"; then echo "== $1: passed"; else echo "== $1: FAILED"; failed+=("$1"); fi
}

mkdir -p "$work/package"
step package octave_run /sparsepix/package \
  "check_package('/sparsepix/release/$name-$version.tar.gz', '/sparsepix/package', '/sparsepix/release-manifest.txt', '/sparsepix/README.md')"

# The crash-proof suite on the commands as pkg install builds them: the
# architecture folder holds each function with its help file beside it.
installed=""
crashproof() {
  mkdir -p "$work/installed"
  octave_run /sparsepix/installed \
    "pkg('prefix', '/sparsepix/installed/prefix', '/sparsepix/installed/arch'); pkg('local_list', '/sparsepix/installed/list'); pkg('global_list', '/sparsepix/installed/global'); pkg('install', '/sparsepix/release/$name-$version.tar.gz')" || return 1
  local stage c
  stage=$(cd "$work/installed/arch" && dirname "$(find . -name '*.oct' | head -1)")
  [ "$stage" != . ] || { echo "pkg install built no function" >&2; return 1; }
  installed=installed/arch/${stage#./}
  for c in $commands; do
    in_root python3 /sparsepix/tests/crashproof/run.py /usr/bin/octave-cli "/sparsepix/$installed" "$c" 4 || return 1
  done
}
step crashproof crashproof

# The installed functions beside the ready-built files in one Octave
# (tests/octave/same_as_ready.m): NAME.oct and ready_NAME.mex.
same_as_ready() {
  local c
  [ -n "$installed" ] || { echo "no installed package (the crashproof step failed)" >&2; return 1; }
  mkdir -p "$work/compare"
  for c in $commands; do
    ln -s "../$installed/$c.oct" "$work/compare/$c.oct"
    ln -s "../dist/$c.mexa64" "$work/compare/ready_$c.mex"
  done
  in_root sh -c "cd /sparsepix/compare && LD_LIBRARY_PATH=/sparsepix/shim exec octave-cli --quiet --norc --no-history --eval \"addpath('/sparsepix/tests/octave'); run_suite('same_as_ready')\""
}
step same-as-ready same_as_ready

# The ready-built files as the tests load them: NAME.mex beside NAME.m, with
# the shims giving the version nodes the files name; the suite, then the
# crash-proof suite.
ready_built() {
  local c
  mkdir -p "$work/stage"
  for c in $commands; do
    ln -s "../dist/$c.mexa64" "$work/stage/$c.mex"
    ln -s "../dist/$c.m" "$work/stage/$c.m"
  done
  in_root sh -c "cd /sparsepix/stage && LD_LIBRARY_PATH=/sparsepix/shim exec octave-cli --quiet --norc --no-history --eval \"addpath('/sparsepix/tests/octave'); run_suite\"" || return 1
  for c in $commands; do
    in_root sh -c "LD_LIBRARY_PATH=/sparsepix/shim exec python3 /sparsepix/tests/crashproof/run.py /usr/bin/octave-cli /sparsepix/stage $c 4" || return 1
  done
}
step ready-built ready_built

# The benchmark of the package in Octave 9, as bench.sh runs it here: the
# ready-built files (ready_NAME.mex, through the shims) and the release's
# package, found beside them in dist/release/.
benchmark() {
  local c cpu=${BENCH_CPU:-$(($(nproc) - 1))}
  mkdir -p "$work/bench/stage" "$work/dist/release"
  cp "$tarball" "$work/dist/release/"
  for c in $commands; do
    ln -s "../../dist/$c.mexa64" "$work/bench/stage/ready_$c.mex"
  done
  in_root taskset -c "$cpu" sh -c "cd /sparsepix/bench/stage && LD_LIBRARY_PATH=/sparsepix/shim exec octave-cli --quiet --norc --no-history --eval \"addpath('/sparsepix/bench', '/sparsepix/reference'); package_bench('/sparsepix/bench/stage')\""
}
step benchmark benchmark

if [ ${#failed[@]} -gt 0 ]; then
  fail "failed in Debian 13: ${failed[*]}"
fi
echo "debian13.sh: every step passed in Debian 13 (root $top/$root)"
