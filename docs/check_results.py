"""The results files of the benchmark's --csv, as the plot script reads them.

    check_results.py PLOT_BENCH.py SECTION=RESULTS.csv...

Each RESULTS.csv comes from a smoke run of SECTION's program with --growth
(bench/).  Holds each to: the plot script reads it (--check, without
drawing) and finds SECTION's usual table and its size series; the processor
is named with the widest vector instruction set /proc/cpuinfo lists; every
table has every cell of every row; cells with commas come back whole; --merge
puts its rows in place of another file's of the same processor, keeping the
other processors' rows, ordered by processor, the same bytes each time.  Then
the plot script refuses, with its message, files of another format, and
--merge leaves its file as it was.
"""
import importlib.util
import os
import platform
import shutil
import subprocess
import sys
import tempfile


def fail(message):
    print(f"FAIL {message}")
    sys.exit(1)


def check_run(script, path):
    """The script's --check reads the file; returns its listing."""
    run = subprocess.run([sys.executable, script, "--check", path], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"plot_bench.py --check {path}: {run.stderr.strip()}")
    return run.stdout


def vector_set():
    """What the benchmark names after the model: the widest vector
    instruction set of /proc/cpuinfo's flags, on x86."""
    if platform.machine() not in ("x86_64", "i386", "i486", "i586", "i686"):
        return ""
    with open("/proc/cpuinfo") as f:
        flags = {w for line in f if line.startswith("flags") for w in line.split()}
    return " (AVX-512F)" if "avx512f" in flags else " (AVX2)" if "avx2" in flags else ""


def check_tables(plot, path, sections):
    """Every section's two tables, complete, with whole cells."""
    tables, runs = plot.read_results(path)
    if len(runs) != 1 or "unknown" in next(iter(runs))[0]:
        fail(f"expected one run with a named processor, got {sorted(runs)}")
    processor, widest = next(iter(runs))[0], vector_set()
    if not processor.endswith(widest) or (not widest and processor.endswith(")")):
        fail(f"processor {processor!r}, expected the model and {widest.strip() or 'nothing'}")
    for section in sections:
        names = [t for _, _, t in tables if t.startswith(section + ".")]
        if not any(t.endswith(" growth") for t in names) or not any(":" in t for t in names):
            fail(f"{section}: tables {names}, not a usual table and a size series")
    for (_, build, table), rows in tables.items():
        columns = set(rows[0])
        for number, row in enumerate(rows, start=1):
            if set(row) != columns:
                fail(f"{table}, row {number}: columns {sorted(set(row) ^ columns)} missing")
        # The size series doubles or steps a half decade: several sizes a kind.
        if table.endswith(" growth"):
            sizes = {next(iter(r.values())): 0 for r in rows}
            for r in rows:
                sizes[next(iter(r.values()))] += 1
            if min(sizes.values()) < 2:
                fail(f"{table}: sizes per case {sizes}")
    labels = [rows for (_, _, t), rows in tables.items()
              if t.startswith("island_labels.") and not t.endswith(" growth")]
    if "island_labels" in sections and not labels[0][0]["what"].startswith("random symmetric, "):
        fail(f"a quoted cell came back as {labels[0][0]['what']!r}")


def check_merge(plot, script, path):
    """--merge of the run into a file without it, beside other processors'
    rows and stale rows of its own: the other processors' rows kept, the
    stale ones gone, ordered by processor, each one's in its file's order."""
    new = plot.read_records(path)
    processor = new[0][1]

    def rows(name, records, date=None):
        return [[r[0], name, date or r[2]] + r[3:] for r in records]

    before, after = rows("A0 (AVX-512F)", new[:3]), rows("Z9 (AVX2)", new[:4][::-1])
    stale = rows(processor, new[:2], "2000-01-01T00:00:00Z")
    merged = sorted([before, new, after], key=lambda group: group[0][1])
    cases = [  # (what INTO holds, what it must hold after)
        (None, new),
        (after + stale + before, [r for group in merged for r in group]),
        (stale, new),
    ]

    def text(records):
        return plot.csv_line(plot.HEADER) + "".join(map(plot.csv_line, records))

    # The run's own lines come through as the benchmark wrote them.
    with open(path) as f:
        if f.read() != text(new):
            fail(f"--merge would write {path}'s lines otherwise")
    with tempfile.TemporaryDirectory() as folder:
        into = os.path.join(folder, "into.csv")
        for number, (held, expected) in enumerate(cases, start=1):
            if held is not None:
                with open(into, "w") as f:
                    f.write(text(held))
            elif os.path.exists(into):
                os.remove(into)
            for again in range(2):
                run = subprocess.run([sys.executable, script, "--merge", path, into],
                                     capture_output=True, text=True)
                with open(into) as f:
                    got = f.read()
                if run.returncode != 0 or got != text(expected):
                    pairs = zip(got.splitlines() + [""], text(expected).splitlines() + [""])
                    line, (g, w) = next((n, p) for n, p in enumerate(pairs, 1) if p[0] != p[1])
                    fail(f"--merge case {number} (pass {again + 1}): status {run.returncode} "
                         f"{run.stderr.strip()!r}; line {line} is {g!r}, not {w!r}")
            listing = check_run(script, into)
            if listing.count(":\n") != len({r[1] for r in expected}):
                fail(f"--merge case {number}: --check lists {listing!r}")
    print(f"ok   --merge of {path}: {len(cases)} cases, each twice")


def check_refused(script, good):
    """Files of another format: a message, exit status 2; good is a results
    file."""
    header = "format,processor,date,build,table,row,column,value\n"
    others = {
        "json": '{"format": "sparsepix-bench/1", "tables": []}\n',
        "other-header": "case,ms\n(a) random,1.0\n",
        "other-format": header + "sparsepix-bench/0,cpu,2026-01-01T00:00:00Z,mexa64 64-bit,t,1,c,v\n",
        "header only": header,
    }
    with tempfile.TemporaryDirectory() as folder:
        for name, text in others.items():
            path = os.path.join(folder, name.replace(" ", "-"))
            with open(path, "w") as f:
                f.write(text)
            run = subprocess.run([sys.executable, script, "--check", path],
                                 capture_output=True, text=True)
            if run.returncode != 2 or "is not a results file" not in run.stderr:
                fail(f"{name}: status {run.returncode}, message {run.stderr.strip()!r}")
            # Merged from, and into: the file merged into stays as it was.
            into = os.path.join(folder, "into.csv")
            for merge in ([path, into], [into, path]):
                shutil.copyfile(good, into)
                with open(merge[1]) as f:
                    before = f.read()
                run = subprocess.run([sys.executable, script, "--merge"] + merge,
                                     capture_output=True, text=True)
                with open(merge[1]) as f:
                    kept = f.read() == before
                if run.returncode != 2 or "is not a results file" not in run.stderr or not kept:
                    fail(f"--merge {name}: status {run.returncode}, "
                         f"message {run.stderr.strip()!r}, file kept: {kept}")
            print(f"ok   refused {name}: {run.stderr.strip()}")


def main(argv):
    script, files = argv[1], argv[2:]
    if not files or not all("=" in f for f in files):
        fail(f"usage: check_results.py PLOT_BENCH.py SECTION=RESULTS.csv..., not {files}")
    found = importlib.util.spec_from_file_location("plot_bench", script)
    plot = importlib.util.module_from_spec(found)
    found.loader.exec_module(plot)
    for section, path in (f.split("=", 1) for f in files):
        print(check_run(script, path), end="")
        check_tables(plot, path, [section])
        print(f"ok   {path}: every table of {section} whole")
        check_merge(plot, script, path)
    check_refused(script, path)


if __name__ == "__main__":
    main(sys.argv)
