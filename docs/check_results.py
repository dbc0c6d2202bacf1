"""The results files of the benchmark's --csv, as the plot script reads them.

    check_results.py PLOT_BENCH.py SECTION=RESULTS.csv...

Each RESULTS.csv comes from a smoke run of SECTION's program with --growth
(bench/).  Holds each to: the plot script reads it (--check, without
drawing) and finds SECTION's usual table and its size series; every table
has every cell of every row; cells with commas come back whole.  Then the
plot script refuses, with its message, files of another format.
"""
import importlib.util
import os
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


def check_tables(plot, path, sections):
    """Every section's two tables, complete, with whole cells."""
    tables, runs = plot.read_results(path)
    if len(runs) != 1 or "unknown" in next(iter(runs))[0]:
        fail(f"expected one run with a named processor, got {sorted(runs)}")
    for section in sections:
        names = [t for _, t in tables if t.startswith(section + ".")]
        if not any(t.endswith(" growth") for t in names) or not any(":" in t for t in names):
            fail(f"{section}: tables {names}, not a usual table and a size series")
    for (build, table), rows in tables.items():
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
    labels = [rows for (_, t), rows in tables.items()
              if t.startswith("island_labels.") and not t.endswith(" growth")]
    if "island_labels" in sections and not labels[0][0]["what"].startswith("random symmetric, "):
        fail(f"a quoted cell came back as {labels[0][0]['what']!r}")


def check_refused(script):
    """Files of another format: a message, exit status 2."""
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
    check_refused(script)


if __name__ == "__main__":
    main(sys.argv)
