#!/usr/bin/env bash
# Mutation check of the three command sources: each mutant made by rule,
# applied alone to a copy of the tree, the native tree rebuilt and its fast
# tests run; every survivor not listed in tools/mutants-equivalent.txt fails
# the run.  tools/mutate.sh --help gives the options; tools/mutate.py says
# what the rules are.
set -euo pipefail
exec python3 "$(dirname "$0")/mutate.py" "$@"
