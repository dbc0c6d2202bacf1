#!/usr/bin/env bash
# The ways a user gets the commands, each taken as a user takes it and
# then held to the whole Octave suite (tests/octave) inside GNU Octave:
#   user_paths.sh MODE SOURCE_DIR MANIFEST RELEASE_DIR [SHIM_DIR]
# with the release laid out in RELEASE_DIR, MANIFEST the release manifest of
# the tree whose files GNU Octave loads here (the collection and the
# platform), and MODE
#   archive   download: check SHA256SUMS, unzip that platform's archive and
#             load it (through the shims of SHIM_DIR)
#   make      build in the host with the collection's make script, from a copy
#             of the source tree (the README's lines, as written) and from the
#             unpacked package
#   package   the README's Octave package commands, as written, with pkg's
#             prefix and lists of its own: install, load, help, describe,
#             news, list, test, uninstall
# Each also holds the path's failures to a clear message that leaves no good-
# looking result behind.
set -euo pipefail
mode=$1 src=$(cd "$2" && pwd) manifest=$3 release=$(cd "$4" && pwd)
# manifest_get KEY: the value(s) of KEY in the manifest.
manifest_get() { sed -n "s/^$1 //p" "$manifest"; }
name=$(manifest_get name) version=$(manifest_get version)
ext=$(manifest_get extension) dist=$(manifest_get dist)
commands=$(manifest_get command | wc -l)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# octave DIR CODE: run CODE in GNU Octave in DIR with the suite on the path.
octave() {
  (cd "$1" && octave-cli --quiet --norc --no-history \
     --eval "addpath('$src/tests/octave', '$src/tests/release'); $2")
}
fail() { echo "FAIL: $*" >&2; exit 1; }

# unpack DOWNLOAD DEST: check the download's checksums, then unzip the
# platform's archive into DEST; a mismatch stops before anything is unpacked.
unpack() {
  if ! (cd "$1" && sha256sum --check --quiet SHA256SUMS >&2); then
    echo "checksum mismatch in $1: not unpacked" >&2
    return 1
  fi
  mkdir -p "$2"
  unzip -q "$1/$name-$version-$ext.zip" -d "$2"
}

case "$mode" in
archive)
  shim=$(cd "$5" && pwd)
  cp -r "$release" "$tmp/download"
  cp -r "$release" "$tmp/tampered"
  printf 'X' | dd of="$tmp/tampered/$name-$version-$ext.zip" bs=1 seek=200 conv=notrunc status=none
  if unpack "$tmp/tampered" "$tmp/bad" 2> "$tmp/why"; then fail "a tampered archive was unpacked"; fi
  cat "$tmp/why"
  grep -q "$name-$version-$ext.zip: FAILED" "$tmp/why" || fail "no clear word on the tampered archive"
  [ ! -e "$tmp/bad" ] || fail "a tampered archive left files"

  unpack "$tmp/download" "$tmp/user"
  folder=$tmp/user/$name
  for f in "$folder"/*."$ext" "$folder"/*.m; do
    [ "$(basename "$f")" = Contents.m ] && continue
    cmp "$f" "$dist/$(basename "$f")" || fail "$(basename "$f") differs from dist/"
  done
  # Octave loads plug-ins named NAME.mex: links to the unpacked files.
  cmake -DDIST_DIR="$folder" -DSTAGE_DIR="$tmp/stage" -DHELP_DIR="$folder" -DMEX_SUFFIX=."$ext" \
        -P "$src/tests/octave/stage.cmake" >/dev/null
  LD_LIBRARY_PATH=$shim octave "$tmp/stage" "run_suite"
  ;;

make)
  # A clean tree: the files git knows, as they stand.
  mkdir "$tmp/checkout"
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | grep -zv '^dist/' |
     tar --null -T - -cf -) | tar -xf - -C "$tmp/checkout"
  # The README's lines for it, as written, the placeholder standing for it.
  octave "$tmp" "run_readme_block('$src/README.md', 'build inside the host', '/path/to/sources', '$tmp/checkout'); run_suite" |
    tee "$tmp/made"
  grep -c "^built $tmp/checkout/$name/.*\.oct$" "$tmp/made" | grep -qx "$commands" ||
    fail "${name}_make did not report the collection's $commands commands"

  # The same from the package's sources, into a folder named by the user.
  tar -xzf "$release/$name-$version.tar.gz" -C "$tmp"
  octave "$tmp/$name-$version" "${name}_make('$tmp/built from package')"
  octave "$tmp/built from package" "run_suite"

  # A wrong argument, and a host whose compiler is missing: the host's error,
  # and a folder that already held something keeps only that.
  octave "$tmp/checkout" "try, ${name}_make(42); catch e, disp(e.message); exit(~strcmp(e.identifier, '${name}_make:usage')); end; exit(1)" ||
    fail "a wrong argument was not refused"
  mkdir "$tmp/kept" && echo "a user's file" > "$tmp/kept/notes.txt"
  if CXX=/nonexistent/c++ octave "$tmp/checkout" "${name}_make('$tmp/kept')" > "$tmp/why" 2>&1; then
    fail "a build without a compiler succeeded"
  fi
  cat "$tmp/why"
  grep -q "${name}_make: building .* failed" "$tmp/why" || fail "no clear word on the failed build"
  grep -q "/nonexistent/c++" "$tmp/why" || fail "the compiler's own output is not shown"
  [ "$(ls -A "$tmp/kept")" = notes.txt ] || fail "a failed build changed the folder: $(ls -A "$tmp/kept")"
  [ ! -e "$tmp/kept.partial" ] || fail "a failed build left its partial folder"
  ;;

package)
  octave "$tmp" "check_package('$release/$name-$version.tar.gz', '$tmp', '$manifest', '$src/README.md')"
  ;;

*) echo "usage: $0 archive|make|package SOURCE_DIR MANIFEST RELEASE_DIR [SHIM_DIR]" >&2; exit 2 ;;
esac
echo "$mode: passed"
