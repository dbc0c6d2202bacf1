#!/usr/bin/env bash
# Line and branch coverage of each command's source, measured twice: from the
# test suites (each command's case table in the stand-in host, plainly and in
# both strict modes, its core test and bits tests, and the Octave suite) and
# from the fuzzers' seed corpora alone (each corpus replayed once, -runs=0,
# plainly and in both strict modes, as the tests of the sanitizer tree
# replay it).
#   tools/coverage.sh [--min-lines P] [--min-branches P] [--min-fuzz-lines P] [--min-fuzz-branches P]
# The tree build/coverage is built by clang with --coverage, unoptimised, its
# plug-ins written to build/coverage/dist; gcovr reads its data through
# llvm-cov's gcov.  Its vector paths take their portable primitives
# (PORTABLE_VECTORS), so that every path runs and the figures are the same
# on any processor.  It prints a table of both measures per source, and where
# the detail is: build/coverage/report/{tests,fuzz}/ (index.html, per-line
# HTML; coverage.txt, the lines per file; missed.txt, every line and branch
# not taken).  It fails when the tree does not build, a test or a replay
# fails, no data comes of a run, or a source's figure falls below a minimum
# given (percent; the --min-fuzz- ones for the corpora).  None is checked by
# default.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: $0 [--min-lines P] [--min-branches P] [--min-fuzz-lines P] [--min-fuzz-branches P]"
min_lines="" min_branches="" min_fuzz_lines="" min_fuzz_branches=""
while [ $# -gt 0 ]; do
  case "$1" in
    --min-lines | --min-branches | --min-fuzz-lines | --min-fuzz-branches)
      if [ $# -lt 2 ] || ! [[ $2 =~ ^[0-9]+([.][0-9]+)?$ ]]; then
        echo "coverage.sh: $1 takes a percentage" >&2
        echo "$usage" >&2
        exit 2
      fi
      case "$1" in
        --min-lines) min_lines=$2 ;;
        --min-branches) min_branches=$2 ;;
        --min-fuzz-lines) min_fuzz_lines=$2 ;;
        --min-fuzz-branches) min_fuzz_branches=$2 ;;
      esac
      shift 2
      ;;
    *)
      echo "coverage.sh: unknown argument: $1" >&2
      echo "$usage" >&2
      exit 2
      ;;
  esac
done

tools/install-deps.sh --if-missing
for tool in gcovr llvm-cov-14 clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "coverage.sh: $tool is missing: install it with tools/install-deps.sh" >&2
    exit 1
  fi
done

# The commands, as help/Contents.m lists them; each one's source.
mapfile -t commands < <(sed -n 's/^%   \([a-z0-9_]*\) *- .*/\1/p' help/Contents.m)
if [ ${#commands[@]} -eq 0 ]; then
  echo "coverage.sh: no command found in help/Contents.m" >&2
  exit 1
fi
sources=()
filters=()
for c in "${commands[@]}"; do
  sources+=("$c/$c.cpp")
  filters+=(--filter "$c/$c\\.cpp\$")
done

tree=build/coverage
report=$tree/report
log=$tree/logs
mkdir -p "$log"
if ! cmake --no-warn-unused-cli -S . -B "$tree" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-x86_64-clang.cmake \
    -DPLATFORM_NAME=linux-x86_64-coverage -DCMAKE_BUILD_TYPE=Debug -DCOVERAGE=ON -DPORTABLE_VECTORS=ON -DFUZZERS=ON \
    -DCOMPILER_TESTS=OFF -DDIST_DIR="$PWD/$tree/dist" >"$log/configure.log" 2>&1; then
  cat "$log/configure.log" >&2
  echo "coverage.sh: $tree does not configure (log: $log/configure.log)" >&2
  exit 1
fi
if ! cmake --build "$tree" -j 6 >"$log/build.log" 2>&1; then
  tail -n 60 "$log/build.log" >&2
  echo "coverage.sh: $tree does not build (log: $log/build.log)" >&2
  exit 1
fi

# run NAME REGEX: the tests of the tree that REGEX selects, from no data on,
# then gcovr's reports of the commands' sources into $report/NAME.
run() {
  local name=$1 regex=$2 out=$report/$1
  find "$tree" -name '*.gcda' -delete
  rm -rf "$out"
  mkdir -p "$out"
  if ! ctest --test-dir "$tree" --output-on-failure --no-tests=error -j 6 -R "$regex" \
      >"$log/$name.log" 2>&1; then
    cat "$log/$name.log" >&2
    echo "coverage.sh: the $name run failed (log: $log/$name.log)" >&2
    exit 1
  fi
  if [ -z "$(find "$tree" -name '*.gcda' -print -quit)" ]; then
    echo "coverage.sh: the $name run left no coverage data in $tree" >&2
    exit 1
  fi
  # gcovr 5.2 can hang once a worker fails (an object left by an older
  # layout of the tree, whose lines no longer match the source): a time
  # limit turns that into a failure.
  if ! timeout 900 gcovr --root . --gcov-executable "llvm-cov-14 gcov" -j 6 "${filters[@]}" \
      --json "$out/coverage.json" --json-summary "$out/summary.json" --txt "$out/coverage.txt" \
      --html-details "$out/index.html" "$tree" >"$log/gcovr-$name.log" 2>&1; then
    cat "$log/gcovr-$name.log" >&2
    echo "coverage.sh: gcovr failed on the $name run (log: $log/gcovr-$name.log)" >&2
    exit 1
  fi
}

# The case tables (and their strict runs), the core tests (and the bits tests
# of fixed cases) and the Octave suite.
run tests '_(core_)?test(/strict-(under|over))?$|_bits(/[a-z_]+)?$|/octave/(stage|test_[a-z_]+)$'
# Each seed corpus, replayed.
run fuzz '_fuzz_corpus(/strict-(under|over))?$'

python3 - "$report" "$min_lines" "$min_branches" "$min_fuzz_lines" "$min_fuzz_branches" \
  "${sources[@]}" <<'EOF'
import json
import sys

report, minimum = sys.argv[1], dict(zip(
    [("tests", "line"), ("tests", "branch"), ("fuzz", "line"), ("fuzz", "branch")], sys.argv[2:6]))
sources = sys.argv[6:]
runs = {"tests": "the test suites", "fuzz": "the fuzz corpora"}
figures, faults = {}, []
for run in runs:
    with open(f"{report}/{run}/summary.json") as f:
        summary = {entry["filename"]: entry for entry in json.load(f)["files"]}
    with open(f"{report}/{run}/coverage.json") as f:
        detail = {entry["file"]: entry for entry in json.load(f)["files"]}
    with open(f"{report}/{run}/missed.txt", "w") as missed:
        for source in sources:
            with open(source) as f:
                text = f.read().splitlines()
            entry = summary.get(source)
            if entry is None or not entry["line_total"]:
                sys.exit(f"coverage.sh: no coverage data for {source} from {runs[run]}")
            figures[run, source] = entry
            for kind, plural in (("line", "lines"), ("branch", "branches")):
                covered, total = entry[kind + "_covered"], entry[kind + "_total"]
                percent = 100.0 * covered / total if total else 100.0
                least = minimum[run, kind]
                if least and percent < float(least):
                    faults.append(f"{source}: {plural} {percent:.1f}% from {runs[run]}, "
                                  f"below {least}%")
            for line in detail[source]["lines"]:
                if line.get("gcovr/noncode"):
                    continue
                at = f"{source}:{line['line_number']}:"
                code = text[line["line_number"] - 1].strip()
                if line["count"] == 0:
                    print(f"{at} line not run: {code}", file=missed)
                    continue
                for k, branch in enumerate(line["branches"]):
                    if branch["count"] == 0:
                        print(f"{at} branch {k} of {len(line['branches'])} not taken: {code}",
                              file=missed)


def cell(entry, kind):
    covered, total = entry[kind + "_covered"], entry[kind + "_total"]
    percent = 100.0 * covered / total if total else 100.0
    return f"{covered:>4}/{total:<4} {percent:5.1f}%"


width = max(len(s) for s in sources)
print(f"{'':{width}}  {'from the test suites':^33}  {'from the fuzz corpora':^33}")
print(f"{'source':{width}}  {'lines':^16} {'branches':^16}  {'lines':^16} {'branches':^16}")
for source in sources:
    print(f"{source:{width}}  " + "  ".join(
        " ".join(cell(figures[run, source], kind) for kind in ("line", "branch"))
        for run in runs))
for run in runs:
    print(f"detail from {runs[run]}: {report}/{run}/index.html, coverage.txt, missed.txt")
for fault in faults:
    print(f"coverage.sh: {fault}", file=sys.stderr)
if faults:
    sys.exit(1)
EOF
