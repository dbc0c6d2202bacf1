#!/usr/bin/env bash
# The host platforms of cmake/platforms.txt, one name a line, in the table's
# order; with COLUMN=VALUE arguments only the rows that have every such value
# (the columns named by the table's header row):
#   tools/platforms.sh                  every platform
#   tools/platforms.sh standin=native   the trees whose tests run natively here
set -euo pipefail
table="$(dirname "$0")/../cmake/platforms.txt"
awk -v filters="$*" '
  /^#/ || NF == 0 { next }
  !columns { for (i = 1; i <= NF; i++) column[$i] = i; columns = NF; next }
  {
    n = split(filters, f, " ")
    for (k = 1; k <= n; k++) {
      split(f[k], kv, "=")
      if (!(kv[1] in column)) { print "platforms.sh: no column " kv[1] > "/dev/stderr"; exit 2 }
      if ($(column[kv[1]]) != kv[2]) next
    }
    print $1
  }' "$table"
