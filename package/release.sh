#!/usr/bin/env bash
# Lay out a release from the files the build trees put in dist/:
#   package/release.sh [--out DIR] BUILD_TREE...
# into DIR (dist/release/ unless given): one zip per platform
# (NAME-VERSION-EXT.zip: a folder NAME/ with that platform's plug-ins and help
# files, Contents.m, LICENSE and a README), the GNU Octave package
# NAME-VERSION.tar.gz (sources, help, the gallery, DESCRIPTION, ...), and SHA256SUMS over
# them.  Nothing is rebuilt: each tree's release-manifest.txt gives the
# collection, the platform and its files.  File order, times (the release
# date), owners and permissions are fixed, so one commit gives the same bytes
# on every run and into every DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=""
if [ "${1:-}" = --out ]; then
  out=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--out DIR] BUILD_TREE..." >&2; exit 2; }
export LC_ALL=C TZ=UTC

# manifest_get TREE KEY: the value(s) of KEY in a tree's manifest.
manifest_get() { sed -n "s/^$2 //p" "$1/release-manifest.txt"; }
# collection TREE: the manifest's lines on the collection, which every tree shares.
collection() { grep -E '^(name|summary|version|date|command) ' "$1/release-manifest.txt"; }
# build_hint TREE: how to build a platform's tree.
build_hint() {
  local p; p=$(basename "$1")
  echo "build it with ./build.sh, or cmake -S $top -B $1 -DCMAKE_TOOLCHAIN_FILE=$top/cmake/toolchains/$p.cmake && cmake --build $1"
}

# The collection: name and purpose, version and date, commands and purposes.
for tree in "$@"; do
  [ -f "$tree/release-manifest.txt" ] || { echo "$tree: not configured (no release-manifest.txt); $(build_hint "$tree")" >&2; exit 1; }
  [ "$(manifest_get "$tree" release)" = yes ] ||
    { echo "$tree: a test tree (release no in cmake/platforms.txt), whose files no release holds" >&2; exit 1; }
done
name=$(manifest_get "$1" name)
title=$(manifest_get "$1" summary)
version=$(manifest_get "$1" version)
day=$(manifest_get "$1" date)
date_iso=$(date -d "$day" +%F)
epoch=$(date -d "$date_iso" +%s)
commands=$(manifest_get "$1" command | cut -d' ' -f1)
first=$1
# purpose COMMAND: the command's purpose.
purpose() { manifest_get "$first" command | sed -n "s/^$1 //p"; }

dist=""
for tree in "$@"; do
  [ "$(collection "$tree")" = "$(collection "$first")" ] ||
    { echo "$tree: built from another help/Contents.m than $first; rebuild it" >&2; exit 1; }
  d=$(manifest_get "$tree" dist)
  [ -z "$dist" ] || [ "$d" = "$dist" ] || { echo "$tree: files in $d, not $dist" >&2; exit 1; }
  dist=$d
  for f in $(manifest_get "$tree" file); do
    [ -f "$dist/$f" ] || { echo "$tree: not built ($dist/$f missing); $(build_hint "$tree")" >&2; exit 1; }
  done
done
out=${out:-$dist/release}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"

# normalise DIR: fixed permissions and times for everything below DIR.
normalise() {
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$epoch" {} +
}

# fill TEMPLATE: the template with the collection's values put in.
fill() {
  sed -e "s|@GENERATION@|${generation:-}|g" -e "s|@NAME@|$name|g" -e "s|@VERSION@|$version|g" -e "s|@DATE@|$date_iso|g" \
      -e "s|@TITLE@|${title^}|g" -e "s|@PLATFORM@|${platform:-}|g" -e "s|@EXT@|${ext:-}|g" \
      -e "s|@COMPILER@|${compiler:-}|g" "$1"
}

# platform_commands FILE...: the collection's commands whose help file is among FILEs.
platform_commands() {
  local c
  for c in $commands; do
    case " $* " in *" $c.m "*) echo "$c" ;; esac
  done
}

# compiler_of TREE: the C++ compiler that built the tree's files, as users name it.
compiler_of() {
  local id version
  read -r id version <<< "$(manifest_get "$1" compiler)"
  case $id in GNU) id=GCC ;; esac
  echo "$id $version"
}

# help_example COMMAND: the Example of the command's help file, indented by 4.
help_example() {
  sed -n '/^%   Example$/,/^%$/{ /^%     /s/^%     /    /p; }' "$top/help/$1.m"
}

# users_readme COMMAND...: the archive's README for $platform and $ext, built
# by $compiler, listing the COMMANDs with their purposes and examples.
users_readme() {
  local head="$name $version for $platform (.$ext)" table examples="" c
  table=$(for c in "$@"; do printf '  %s\t%s\n' "$c" "$(purpose "$c")"; done | expand -t 22)
  for c in "$@"; do
    examples+="${examples:+$'\n\n'}$(help_example "$c")"
  done
  local others=""
  [ $# = "$(wc -w <<< "$commands")" ] ||
    others="The archives of other platforms hold the other commands of $name."
  fill "$top/package/README.in" | awk -v u="$(printf '%*s' ${#head} '' | tr ' ' =)" -v t="$table" \
    -v x="$examples" -v o="$others" \
    '$0 == "@UNDERLINE@" { print u; next } $0 == "@COMMANDS@" { print t; next }
     $0 == "@EXAMPLES@" { print x; next } $0 == "@OTHERS@" { if (o != "") print o; next } { print }'
}

# One zip per platform.
for tree in "$@"; do
  ext=$(manifest_get "$tree" extension)
  platform=$(manifest_get "$tree" title)
  generation=$(manifest_get "$tree" generation)
  compiler=$(compiler_of "$tree")
  folder=$work/$ext/$name
  mkdir -p "$folder"
  files=$(manifest_get "$tree" file)
  for f in $files; do cp "$dist/$f" "$folder/"; done
  cp "$(manifest_get "$tree" contents)" "$folder/Contents.m"
  cp "$top/LICENSE" "$folder/"
  # shellcheck disable=SC2046,SC2086 # one argument per file name and per command
  users_readme $(platform_commands $files) > "$folder/README"
  normalise "$work/$ext"
  (cd "$work/$ext" && find "$name" | sort | zip -X -q -@ "$work/out/$name-$version-$ext.zip")
done
unset platform ext generation compiler

# The GNU Octave package: pkg install builds src/ with its Makefile (each
# command a function of Octave's own through the Octave binding, over the
# commands' header host/mex.h), and post_install.m puts each help file beside
# its function.  inst/NAME.m is
# Contents.m under the collection's name as a function: pkg installs into
# NAME-VERSION/, where help NAME finds no Contents.m, so this file gives help
# NAME the listing, and typing NAME prints it.  doc/ holds the gallery (its
# scripts, the photographs and the README naming their sources and
# licences), which pkg install copies into the installed package's doc/.
pkg=$work/octave/$name-$version
mkdir -p "$pkg/inst" "$pkg/src/host" "$pkg/src/octave_binding" "$pkg/doc"
fill "$top/package/DESCRIPTION.in" > "$pkg/DESCRIPTION"
{
  echo "$name >> ${title^}"
  echo "Commands"
  for c in $commands; do echo " $c"; done
} > "$pkg/INDEX"
cp "$top/LICENSE" "$pkg/COPYING"
cp "$top/NEWS" "$top/${name}_make.m" "$top/package/post_install.m" "$pkg/"
cp "$top/help/Contents.m" "$pkg/inst/"
{
  echo "function $name()"
  cat "$top/help/Contents.m"
  echo "printf('%s', help('$name'));"
  echo "end"
} > "$pkg/inst/$name.m"
cp "$top"/docs/*.m "$top/docs/README.md" "$top/docs/hubble.png" "$top/docs/chelsea.png" "$pkg/doc/"
cp "$top/package/Makefile" "$pkg/src/"
cp "$top/host/mex.h" "$pkg/src/host/"
cp "$top"/octave_binding/* "$pkg/src/octave_binding/"
for c in $commands; do
  cp "$top/help/$c.m" "$pkg/inst/"
  cp "$top/$c/$c.cpp" "$pkg/src/"
done
normalise "$work/octave"
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    -C "$work/octave" -cf - "$name-$version" | gzip -9 -n > "$work/out/$name-$version.tar.gz"

(cd "$work/out" && sha256sum -- * > SHA256SUMS)

# Only a complete release replaces the last one.
rm -rf "$out"
mkdir -p "$(dirname "$out")"
mv "$work/out" "$out"
ls "$out"
