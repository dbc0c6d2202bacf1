#!/usr/bin/env python3
"""Run the cases of crash_cases.m of one command, each in a child octave-cli,
some side by side, and hold each ending to the table.  A child that dies (a
host panic, a signal, a time-out) or prints no outcome is a failed case, so
that no call can take the runner down with it.

    run.py OCTAVE_CLI STAGE_DIR COMMAND [JOBS]

STAGE_DIR holds the compiled commands as Octave loads them (the plug-in
NAME.mex or the function NAME.oct); the children run there with this folder
and tests/octave on the path.  Prints one line per
case (kind or count, what the table expects, how it ended) and exits 1 if
any case failed, or if COMMAND has no plug-in in STAGE_DIR.
"""
import concurrent.futures
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE = os.path.join(os.path.dirname(HERE), "octave")
TIMEOUT = 120   # seconds per child; a hung call fails its case


def octave(cli, stage, code):
    """Run code in a fresh octave-cli in stage; return (exit status, output)."""
    paths = f"addpath('{HERE}'); addpath('{SUITE}'); "
    try:
        p = subprocess.run([cli, "--quiet", "--norc", "--no-history", "--no-window-system",
                            "--eval", paths + code], cwd=stage, capture_output=True,
                           text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None, f"no end after {TIMEOUT} s"
    return p.returncode, p.stdout + p.stderr


def ending(status, output):
    """How a child ended: (outcome, detail), or ('crash ...', '')."""
    outcome = detail = None
    for line in output.splitlines():
        if line.startswith("OUTCOME "):
            outcome = line[len("OUTCOME "):]
        elif line.startswith("DETAIL "):
            detail = line[len("DETAIL "):]
    if status is None:
        return "crash: " + output, ""
    if status != 0 or outcome is None:
        lines = [l for l in output.splitlines() if l.strip()] or [""]
        said = [l for l in lines if l.startswith(("panic:", "fatal:", "error:"))] or lines[-1:]
        how = f"signal {-status}" if status < 0 else f"exit {status}"
        return f"crash: {how}: {said[0]}", ""
    return outcome, detail or ""


def holds(expect, outcome, detail):
    if expect == "ok":
        return outcome == "ok"
    if expect == '"0"':
        return outcome == "ok" and detail == "0"
    if expect == "none":
        return outcome == "none"
    return outcome == "error " + expect


def main():
    cli, stage, command = sys.argv[1:4]
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 4
    if not any(os.path.exists(os.path.join(stage, command + ext)) for ext in (".mex", ".oct")):
        print(f"FAIL no compiled {command} in {stage}")
        return 1
    status, listing = octave(cli, stage, "crash_case('list')")
    rows = [l.split("\t") for l in listing.splitlines() if l.count("\t") == 3]
    if status != 0 or not rows:
        print("FAIL cannot list the cases:\n" + listing)
        return 1
    rows = [r for r in rows if r[1] == command]

    def run(row):
        return ending(*octave(cli, stage, f"crash_case({row[0]})"))

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        endings = list(pool.map(run, rows))

    failed = 0
    width = max(len(r[2]) for r in rows)
    for (_, _, name, expect), (outcome, detail) in zip(rows, endings):
        good = holds(expect, outcome, detail)
        failed += not good
        shown = outcome + (f' "{detail}"' if detail else "")
        print(f"{'ok  ' if good else 'FAIL'} {name:<{width}}  expect {expect}  got {shown}")
    print(f"{len(rows)} cases run, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
