#!/usr/bin/env bash
# The sources' habits: every C and C++ source of ours laid out as
# .clang-format says (clang-format -i FILE lays one out), and every shell
# script clean under shellcheck.  Sources and scripts are the files git
# tracks or would track: *.c, *.h, *.cc, *.cpp, *.hpp outside fuzz/corpus/, and
# *.sh or a file whose first line starts a shell.  Fails when either check
# finds anything, or when a tool is missing (tools/install-deps.sh has both).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in clang-format shellcheck; do
  if ! command -v "$tool" >/dev/null; then
    echo "lint.sh: $tool is missing: install it with tools/install-deps.sh" >&2
    exit 1
  fi
done

# Another clang-format release lays the same .clang-format out otherwise.
format_version=$(clang-format --version)
case $format_version in
  *" version 14."*) ;;
  *) echo "lint.sh: clang-format 14 (Debian 12's) is needed, not: $format_version" >&2; exit 1 ;;
esac

files=$(git ls-files --cached --others --exclude-standard)
sources=()
scripts=()
while IFS= read -r f; do
  [ -f "$f" ] || continue   # tracked, but deleted in the work tree
  case "$f" in
    fuzz/corpus/*) ;;
    *.c | *.h | *.cc | *.cpp | *.hpp) sources+=("$f") ;;
    *.sh) scripts+=("$f") ;;
    *) if head -n 1 "$f" | grep -qE '^#!.*[/ ](ba)?sh( |$)'; then scripts+=("$f"); fi ;;
  esac
done <<<"$files"

status=0
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "lint.sh: clang-format would lay out the sources above otherwise (clang-format -i FILE)" >&2
  status=1
fi
if ! shellcheck "${scripts[@]}"; then
  echo "lint.sh: shellcheck finds the above in the scripts" >&2
  status=1
fi
if [ "$status" -eq 0 ]; then
  echo "lint.sh: ${#sources[@]} sources and ${#scripts[@]} scripts clean"
fi
exit "$status"
