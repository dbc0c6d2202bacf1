#!/usr/bin/env bash
# Lay out dist/release/ from the files the build trees put in dist/:
#   package/release.sh BUILD_TREE...
# one zip per platform (NAME-VERSION-EXT.zip: a folder NAME/ with that
# platform's plug-ins and help files, Contents.m, LICENSE and a README), the
# GNU Octave package NAME-VERSION.tar.gz (sources, help, DESCRIPTION, ...),
# and SHA256SUMS over them.  Nothing is rebuilt: each tree's
# release-manifest.txt names its files.  File order, times (the release date
# of help/Contents.m), owners and permissions are fixed, so one commit gives
# the same bytes on every run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || { echo "usage: $0 BUILD_TREE..." >&2; exit 2; }
export LC_ALL=C TZ=UTC

# The collection: name and purpose, version and date, commands and purposes.
contents=$top/help/Contents.m
name=$(sed -n '1s/^% \([a-z][a-z0-9]*\): .*/\1/p' "$contents")
title=$(sed -n '1s/^% [a-z][a-z0-9]*: //p' "$contents")
version=$(sed -n '2s/^% Version \([0-9]*\.[0-9]*\.[0-9]*\) .*/\1/p' "$contents")
day=$(sed -n '2s/^% Version [0-9.]* \([0-9][0-9]-[A-Z][a-z][a-z]-[0-9]\{4\}\)$/\1/p' "$contents")
if [ -z "$name" ] || [ -z "$version" ] || [ -z "$day" ]; then echo "$contents: no name, version or date" >&2; exit 1; fi
date_iso=$(date -d "$day" +%F)
epoch=$(date -d "$date_iso" +%s)
commands=$(sed -n '3,$s/^%   \([a-z0-9_]*\) *- .*/\1/p' "$contents")

# manifest_get TREE KEY: the value(s) of KEY in a tree's manifest.
manifest_get() { sed -n "s/^$2 //p" "$1/release-manifest.txt"; }

dist=""
for tree in "$@"; do
  [ -f "$tree/release-manifest.txt" ] || { echo "$tree: no release-manifest.txt (not built?)" >&2; exit 1; }
  [ "$(manifest_get "$tree" name) $(manifest_get "$tree" version)" = "$name $version" ] ||
    { echo "$tree: built as another version; rebuild it" >&2; exit 1; }
  d=$(manifest_get "$tree" dist)
  [ -z "$dist" ] || [ "$d" = "$dist" ] || { echo "$tree: files in $d, not $dist" >&2; exit 1; }
  dist=$d
done

work=$top/build/release
rm -rf "$work"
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
      -e "s|@TITLE@|${title^}|g" -e "s|@PLATFORM@|${platform:-}|g" -e "s|@EXT@|${ext:-}|g" "$1"
}

# platform_contents FILE...: Contents.m with the lines of the commands among FILEs.
platform_contents() {
  sed -n '1,2p' "$contents"
  local line c
  sed -n '3,$p' "$contents" | while IFS= read -r line; do
    c=$(sed -n 's/^%   \([a-z0-9_]*\) *- .*/\1/p' <<< "$line")
    case " $* " in *" $c.m "*) printf '%s\n' "$line" ;; esac
  done
}

# help_example COMMAND: the Example of the command's help file, indented by 4.
help_example() {
  sed -n '/^%   Example$/,/^%$/{ /^%     /s/^%     /    /p; }' "$top/help/$1.m"
}

# users_readme CONTENTS: the archive's README for $platform and $ext, with the
# examples of the commands CONTENTS lists.
users_readme() {
  local head="$name $version for $platform (.$ext)" table examples="" c
  table=$(sed -n '3,$s/^%   \([a-z0-9_]*\) *- \(.*\)/  \1\t\2/p' "$1" | expand -t 22)
  # shellcheck disable=SC2013 # one command name a line, a word each
  for c in $(sed -n '3,$s/^%   \([a-z0-9_]*\) *- .*/\1/p' "$1"); do
    examples+="${examples:+$'\n\n'}$(help_example "$c")"
  done
  local others=""
  [ "$(sed -n '3,$p' "$1" | wc -l)" = "$(sed -n '3,$p' "$contents" | wc -l)" ] ||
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
  folder=$work/$ext/$name
  mkdir -p "$folder"
  files=$(manifest_get "$tree" file)
  for f in $files; do cp "$dist/$f" "$folder/"; done
  # shellcheck disable=SC2086 # one argument per file name
  platform_contents $files > "$folder/Contents.m"
  cp "$top/LICENSE" "$folder/"
  users_readme "$folder/Contents.m" > "$folder/README"
  normalise "$work/$ext"
  (cd "$work/$ext" && find "$name" | sort | zip -X -q -@ "$work/out/$name-$version-$ext.zip")
done
unset platform ext generation

# The GNU Octave package: pkg install builds src/ with its Makefile, and
# post_install.m puts each help file beside its plug-in.  inst/NAME.m is
# Contents.m under the collection's name, comments only: pkg installs into
# NAME-VERSION/, where help NAME finds no Contents.m, so this file gives help
# NAME the listing (called, it does nothing).
pkg=$work/octave/$name-$version
mkdir -p "$pkg/inst" "$pkg/src"
fill "$top/package/DESCRIPTION.in" > "$pkg/DESCRIPTION"
{
  echo "$name >> ${title^}"
  echo "Commands"
  for c in $commands; do echo " $c"; done
} > "$pkg/INDEX"
cp "$top/LICENSE" "$pkg/COPYING"
cp "$top/NEWS" "$top/${name}_make.m" "$top/package/post_install.m" "$pkg/"
cp "$contents" "$pkg/inst/"
cp "$contents" "$pkg/inst/$name.m"
cp "$top/package/Makefile" "$pkg/src/"
for c in $commands; do
  cp "$top/help/$c.m" "$pkg/inst/"
  cp "$top/$c/$c.cpp" "$pkg/src/"
done
normalise "$work/octave"
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    -C "$work/octave" -cf - "$name-$version" | gzip -9 -n > "$work/out/$name-$version.tar.gz"

(cd "$work/out" && sha256sum -- * > SHA256SUMS)

# Only a complete release replaces the last one.
rm -rf "$dist/release"
mv "$work/out" "$dist/release"
rm -rf "$work"
ls "$dist/release"
