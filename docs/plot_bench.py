"""Draws the speed plots from the results file of the benchmark (`NAME_bench --csv`).

    plot_bench.py RESULTS.csv OUTDIR    writes OUTDIR/growth.png and OUTDIR/floors.png
    plot_bench.py --check RESULTS.csv   reads the file and lists its tables, draws nothing

growth.png: each command's time against input size, log-log, beside SciPy
and the floors (the size series of `--growth`).  floors.png: each case of the
usual tables as a multiple of its floors, and the size series' time over its
floors against size.  Both name the processor and the
date of the run.  Drawing needs matplotlib (Debian's python3-matplotlib);
--check needs nothing beyond Python.  A file of another format is refused
with a message, before anything is drawn.
"""
import csv
import re
import sys

FORMAT = "sparsepix-bench/1"
HEADER = ["format", "processor", "date", "build", "table", "row", "column", "value"]


class NotResults(Exception):
    """The file is not a results file of this format."""


def read_results(path):
    """Returns {(build, table): [row dicts in order]} and the set of
    (processor, date) of the runs.  Raises NotResults for another format."""
    tables, runs = {}, set()
    try:
        with open(path, newline="", encoding="utf-8") as f:
            reader = csv.reader(f)
            header = next(reader, None)
            if header != HEADER:
                raise NotResults(f"its first line is not the header {','.join(HEADER)}")
            for number, line in enumerate(reader, start=2):
                if len(line) != len(HEADER) or line[0] != FORMAT:
                    raise NotResults(f"line {number} is not a {FORMAT} record")
                _, processor, date, build, table, row, column, value = line
                if not row.isdigit():
                    raise NotResults(f"line {number} has no row number")
                runs.add((processor, date))
                rows = tables.setdefault((build, table), {})
                rows.setdefault(int(row), {})[column] = value
    except UnicodeDecodeError as e:
        raise NotResults(f"it is not text ({e.reason})")
    if not tables:
        raise NotResults("it holds no table")
    return {key: [rows[r] for r in sorted(rows)] for key, rows in tables.items()}, runs


def number(cell):
    """A cell as a float: thousands separators dropped, None for '-' or text."""
    try:
        return float(cell.replace(",", ""))
    except (AttributeError, ValueError):
        return None


def machine_line(runs):
    """'on PROCESSOR, DATE' (or a range of dates) for the plots' titles."""
    processors = sorted({p for p, _ in runs})
    days = sorted({d[:10] for _, d in runs})
    when = days[0] if len(days) == 1 else f"{days[0]} to {days[-1]}"
    return f"{' / '.join(processors)}, {when}"


def growth_tables(tables, command):
    """The size series of command, 64-bit build first: [(build, rows)]."""
    found = [(b, rows) for (b, t), rows in tables.items()
             if t.startswith(command + ".") and t.endswith(" growth")]
    return sorted(found, key=lambda item: "64-bit" not in item[0])


def series(rows, key, size_column, value_column):
    """[(size, value)] of the rows whose first column is key, sizes ascending."""
    points = []
    for r in rows:
        if next(iter(r.values())) != key:
            continue
        x, y = number(r.get(size_column)), number(r.get(value_column))
        if x and y and y > 0:
            points.append((x, y))
    return sorted(points)


def draw_growth(plt, tables, title, path):
    """growth.png: time against size of both commands, log-log."""
    fig, axes = plt.subplots(1, 2, figsize=(12, 5))
    panels = [
        ("island_labels", "vertices", ["random", "grid"],
         [("ms", "island_labels"), ("SciPy ms", "SciPy"),
          ("floor ms", "gather floor"), ("visit ms", "visit floor")],
         "vertices (random: 2 pairs a vertex; grid: 10% of edges removed)"),
        ("kernel_bank_smooth", "pixels", ["5x5 regions", "11x11 random"],
         [("ms", "kernel_bank_smooth"), ("SciPy ms", "SciPy"),
          ("memory floor ms", "memory floor"), ("arith. floor ms", "arithmetic floor")],
         "pixels (K = 16 kernels)"),
    ]
    drew = False
    for ax, (command, size_column, kinds, columns, xlabel) in zip(axes, panels):
        found = growth_tables(tables, command)
        if not found:
            ax.set_title(f"{command}: no size series in the file")
            continue
        build, rows = found[0]
        # One colour per line; solid for the first kind, dashed for the second,
        # with legend handles long enough to show which.
        colour = 0
        for kind, style in zip(kinds, ["-", "--"]):
            for column, name in columns:
                points = series(rows, kind, size_column, column)
                if points:
                    xs, ys = zip(*points)
                    ax.plot(xs, ys, style, marker="o", markersize=3, color=f"C{colour}",
                            label=f"{name}, {kind}")
                    colour += 1
                    drew = True
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel(xlabel)
        ax.set_ylabel("ms (fastest run)")
        ax.set_title(f"{command} ({build})")
        ax.grid(True, which="both", linewidth=0.3)
        ax.legend(fontsize=7, handlelength=4)
    fig.suptitle(f"Time against input size, {title}")
    fig.tight_layout()
    fig.savefig(path, dpi=100, metadata={"Software": None})
    plt.close(fig)
    return drew


# The floors by name, from the columns of the usual tables ("x floor" is
# island_labels' gather floor).
FLOOR_NAMES = {"x floor": "gather floor", "x output floor": "output floor",
               "x visit": "visit floor", "x memory floor": "memory floor"}
# The visit floor is what a traversal pays where the graph's order has no
# locality: it applies to the random graph and the renumbered grid only (on a
# grid, a path or a mesh the command beats it, as it should).
VISIT_CASES = re.compile(r"^\(\w'?\) (random|renumbered grid)$")


def applies(case, floor):
    """Whether the floor bounds this case of the usual tables."""
    return floor != "visit floor" or VISIT_CASES.match(case) is not None


def floor_ratios(tables):
    """[(label, {floor name: ratio})] from every usual table's 'x ... floor'
    and 'x visit' columns, one entry a case and build, each floor only where
    it applies."""
    out = []
    for (build, table), rows in sorted(tables.items()):
        if table.endswith(" growth"):
            continue
        columns = [c for c in (rows[0] if rows else {})
                   if c.startswith("x ") and (c.endswith("floor") or c == "x visit")]
        if not columns:
            continue
        command = table.split(":")[0]
        for r in rows:
            case = next(iter(r.values()))
            ratios = {FLOOR_NAMES.get(c, c[2:]): number(r[c]) for c in columns
                      if number(r.get(c)) and applies(case, FLOOR_NAMES.get(c, c[2:]))}
            if ratios:
                out.append((f"{command} {case}", ratios))
    return out


def growth_ratios(tables):
    """[(command, kind, floor name, [(size, ratio)])] from the size series:
    the call's time over each floor measured beside it that applies (the
    visit floor to the random graphs only)."""
    floors = {"island_labels": ("vertices", ["random", "grid"],
                                [("floor ms", "gather floor"), ("visit ms", "visit floor")]),
              "kernel_bank_smooth": ("pixels", ["5x5 regions", "11x11 random"],
                                     [("memory floor ms", "memory floor"),
                                      ("arith. floor ms", "arithmetic floor")])}
    out = []
    for command, (size_column, kinds, columns) in floors.items():
        found = growth_tables(tables, command)
        if not found:
            continue
        rows = found[0][1]
        for kind in kinds:
            ours = dict(series(rows, kind, size_column, "ms"))
            for column, name in columns:
                if name == "visit floor" and kind != "random":
                    continue
                points = [(x, ours[x] / y) for x, y in series(rows, kind, size_column, column)
                          if x in ours]
                if points:
                    out.append((command, kind, name, points))
    return out


def draw_floors(plt, tables, title, path):
    """floors.png: each case of the usual tables over each of its floors, as
    bars, and each case of the size series over its floors against size."""
    cases = floor_ratios(tables)
    lines = growth_ratios(tables)
    if not cases:
        return False
    bars = [(label, name, ratio) for label, ratios in cases for name, ratio in sorted(ratios.items())]
    names = sorted({name for _, name, _ in bars})
    fig = plt.figure(figsize=(13, max(5.0, 0.22 * len(bars) + 1.5)))
    ax = fig.add_subplot(1, 2, 1)
    y, ticks, labels, last = 0.0, [], [], None
    for label, name, ratio in bars:
        if last is not None and label != last:
            y += 0.5   # a gap between cases
        ax.barh(y, ratio, height=0.8, color=f"C{2 + names.index(name)}")
        if label != last:
            ticks.append(y)
            labels.append(label)
        last = label
        y += 1
    for k, name in enumerate(names):
        ax.barh(0, 0, color=f"C{2 + k}", label=f"time / {name}")
    ax.set_yticks(ticks)
    ax.set_yticklabels(labels, fontsize=7)
    ax.invert_yaxis()
    ax.axvline(1, color="black", linewidth=0.8)
    ax.set_xscale("log")
    ax.set_xlabel("time as a multiple of the floor (below 1: faster than it)")
    ax.grid(True, axis="x", which="both", linewidth=0.3)
    ax.legend(fontsize=7)
    ax.set_title("The benchmark's cases", fontsize=10)
    panels = [("island_labels", "vertices"), ("kernel_bank_smooth", "pixels")]
    for k, (command, xlabel) in enumerate(panels):
        ax = fig.add_subplot(2, 2, 2 * k + 2)
        mine = [l for l in lines if l[0] == command]
        kinds = list(dict.fromkeys(kind for _, kind, _, _ in mine))
        for number, (_, kind, name, points) in enumerate(mine):
            xs, ys = zip(*points)
            ax.plot(xs, ys, "-" if kinds.index(kind) == 0 else "--", marker="o", markersize=3,
                    color=f"C{number}", label=f"{kind}: time / {name}")
        ax.axhline(1, color="black", linewidth=0.8)
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel(xlabel, fontsize=8)
        ax.set_ylabel("time / the floor named", fontsize=8)
        ax.grid(True, which="both", linewidth=0.3)
        ax.set_title(f"{command}: the size series", fontsize=10)
        if ax.lines[1:]:
            ax.legend(fontsize=7, handlelength=4)
    fig.suptitle(f"Time as a multiple of the floors, {title}")
    fig.tight_layout()
    fig.savefig(path, dpi=100, metadata={"Software": None})
    plt.close(fig)
    return True


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        check, path, outdir = True, argv[2], None
    elif len(argv) == 3 and not argv[1].startswith("-"):
        check, path, outdir = False, argv[1], argv[2]
    else:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        tables, runs = read_results(path)
    except OSError as e:
        print(f"plot_bench.py: cannot read {path}: {e.strerror}", file=sys.stderr)
        return 2
    except NotResults as e:
        print(f"plot_bench.py: {path} is not a results file of the benchmark (NAME_bench --csv) "
              f"({FORMAT}): {e}", file=sys.stderr)
        return 2
    title = machine_line(runs)
    if check:
        for (build, table), rows in sorted(tables.items()):
            print(f"{build} | {table} | {len(rows)} rows")
        print(f"run on {title}")
        return 0
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    drew_growth = draw_growth(plt, tables, title, f"{outdir}/growth.png")
    drew_floors = draw_floors(plt, tables, title, f"{outdir}/floors.png")
    if not drew_growth:
        print(f"plot_bench.py: {path} has no size series (run the benchmark with --growth)",
              file=sys.stderr)
        return 1
    if not drew_floors:
        print(f"plot_bench.py: {path} has no table with floors", file=sys.stderr)
        return 1
    print(f"plot_bench.py: wrote {outdir}/growth.png and {outdir}/floors.png ({title})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
