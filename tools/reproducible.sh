#!/usr/bin/env bash
# The same commit gives the same bytes: build it twice, with the README's
# build command, from two clean clones of HEAD in folders of different names
# and depths, and compare every file of dist/ (plug-ins, help files and
# dist/release/: archives, package, checksums).  One clone lies in /tmp and
# the other in /var/tmp, on either side of /usr, where the system's libraries
# are: a build whose bytes follow how its paths sort against those differs.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d -p /tmp)
far=$(mktemp -d -p /var/tmp)
trap 'rm -rf "$tmp" "$far"' EXIT
one=$tmp/a two=$far/second/clone-of-the-same-commit
git clone -q . "$one"
git clone -q . "$two"
(cd "$one" && ./build.sh > "$tmp/one.log" 2>&1) & first=$!
(cd "$two" && ./build.sh > "$tmp/two.log" 2>&1) & second=$!
wait $first || { tail -20 "$tmp/one.log"; exit 1; }
wait $second || { tail -20 "$tmp/two.log"; exit 1; }
if diff -r "$one/dist" "$two/dist"; then
  (cd "$one/dist" && find . -type f | sort | xargs sha256sum)
  echo "reproducible: $(find "$one/dist" -type f | wc -l) files of dist/ the same from both builds"
else
  echo "not reproducible: the files above differ between the two builds" >&2
  exit 1
fi
