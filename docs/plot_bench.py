"""Draws the speed plots from the results file of the benchmark (`NAME_bench --csv`).

    plot_bench.py RESULTS.csv OUTDIR        writes OUTDIR/growth.png and OUTDIR/floors.png
    plot_bench.py --check RESULTS.csv       reads the file and lists its tables, draws nothing
    plot_bench.py --merge NEW.csv INTO.csv  replaces INTO's rows of NEW's processors by NEW's

The file may hold the runs of several kinds of processor (the processor
field names the widest vector instruction set after the model): every plot
shows each, a marker (and in floors.png a hatch) per processor, named with
the date of its run.  growth.png: each command's time against input size,
log-log, beside SciPy and the floors (the size series of `--growth`).
floors.png: each case of the usual tables as a multiple of its floors, and
the size series' time over its floors against size.  --merge keeps INTO's
rows of the other processors and writes the rows ordered by processor, each
processor's in the order of the file they come from, so that the same runs
give the same file.  Drawing needs matplotlib (Debian's python3-matplotlib);
--check and --merge need nothing beyond Python.  A file of another format is
refused with a message, before anything is drawn or written.
"""
import csv
import os
import re
import sys

FORMAT = "sparsepix-bench/1"
HEADER = ["format", "processor", "date", "build", "table", "row", "column", "value"]


class NotResults(Exception):
    """The file (path, where known) is not a results file of this format."""

    def __init__(self, message, path=None):
        super().__init__(message)
        self.path = path


def read_records(path):
    """The file's records (lists of the HEADER's fields), in order, after its
    header.  Raises NotResults for another format or a file without one."""
    records = []
    try:
        with open(path, newline="", encoding="utf-8") as f:
            reader = csv.reader(f)
            header = next(reader, None)
            if header != HEADER:
                raise NotResults(f"its first line is not the header {','.join(HEADER)}")
            for number, line in enumerate(reader, start=2):
                if len(line) != len(HEADER) or line[0] != FORMAT:
                    raise NotResults(f"line {number} is not a {FORMAT} record")
                if not line[5].isdigit():
                    raise NotResults(f"line {number} has no row number")
                records.append(line)
        if not records:
            raise NotResults("it holds no table")
    except UnicodeDecodeError as e:
        raise NotResults(f"it is not text ({e.reason})", path)
    except NotResults as e:
        e.path = path
        raise
    return records


def read_results(path):
    """Returns {(processor, build, table): [row dicts in order]} and the set
    of (processor, date) of the runs.  Raises NotResults for another format."""
    tables, runs = {}, set()
    for _, processor, date, build, table, row, column, value in read_records(path):
        runs.add((processor, date))
        rows = tables.setdefault((processor, build, table), {})
        rows.setdefault(int(row), {})[column] = value
    return {key: [rows[r] for r in sorted(rows)] for key, rows in tables.items()}, runs


def csv_line(fields):
    """One record as the benchmark writes it: a field quoted when it holds a
    comma, a quote or a line break."""
    quoted = [f'"{f.replace(chr(34), 2 * chr(34))}"' if re.search(r'[,"\n\r]', f) else f
              for f in fields]
    return ",".join(quoted) + "\n"


def merge(new_path, into_path):
    """Writes into_path anew: its records of the processors that new_path
    does not hold, and new_path's, ordered by processor, each processor's in
    the order of its file.  A missing into_path counts as empty.  Returns
    new_path's processors."""
    new = read_records(new_path)
    processors = sorted({r[1] for r in new})
    kept = [r for r in read_records(into_path) if r[1] not in processors] \
        if os.path.exists(into_path) else []
    records = sorted(kept + new, key=lambda r: r[1])   # stable: each file's order within
    with open(into_path + ".new", "w", encoding="utf-8", newline="") as f:
        f.write(csv_line(HEADER) + "".join(csv_line(r) for r in records))
    os.replace(into_path + ".new", into_path)
    return processors


def by_processor(tables):
    """{processor: {(build, table): rows}}, processors in sorted order."""
    out = {}
    for (processor, build, table), rows in sorted(tables.items()):
        out.setdefault(processor, {})[(build, table)] = rows
    return out


def number(cell):
    """A cell as a float: thousands separators dropped, None for '-' or text."""
    try:
        return float(cell.replace(",", ""))
    except (AttributeError, ValueError):
        return None


def run_name(runs, processor):
    """'PROCESSOR, DATE' (or a range of dates) of one processor's runs."""
    days = sorted({d[:10] for p, d in runs if p == processor})
    when = days[0] if len(days) == 1 else f"{days[0]} to {days[-1]}"
    return f"{processor}, {when}"


def machine_line(runs):
    """Every processor's run_name, for the plots' titles."""
    return " / ".join(run_name(runs, p) for p in sorted({p for p, _ in runs}))


# Each processor's marker, in sorted order of the processors; the first
# filled, the others hollow, so that lines of the same colour tell apart.
MARKERS = ["o", "s", "^", "D", "v"]
HATCHES = ["", "////", "...", "xx", "\\\\"]


def marker(k):
    """The plot() arguments of the k-th processor's lines."""
    return {"marker": MARKERS[k % len(MARKERS)], "markersize": 3 if k == 0 else 5,
            "markerfacecolor": None if k == 0 else "none"}


def processor_handles(plt, per, runs, shown):
    """Legend handles naming each processor of shown by its marker (its
    place in per) and the date of its run."""
    return [plt.Line2D([], [], color="black", linewidth=0.8, label=run_name(runs, p),
                       **marker(list(per).index(p))) for p in shown]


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


def draw_growth(plt, per, runs, path):
    """growth.png: time against size of both commands, log-log, every
    processor of per (by_processor) by its marker."""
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
        found = {p: growth_tables(tables, command) for p, tables in per.items()}
        found = {p: f[0] for p, f in found.items() if f}
        if not found:
            ax.set_title(f"{command}: no size series in the file")
            continue
        # One colour per line; solid for the first kind, dashed for the second,
        # with legend handles long enough to show which; a marker per processor.
        handles = {}
        for processor, (build, rows) in found.items():
            k = list(per).index(processor)
            for i, (kind, style) in enumerate(zip(kinds, ["-", "--"])):
                for j, (column, name) in enumerate(columns):
                    points = series(rows, kind, size_column, column)
                    colour = f"C{i * len(columns) + j}"
                    if points:
                        xs, ys = zip(*points)
                        ax.plot(xs, ys, style, color=colour, **marker(k))
                        handles.setdefault((i, j), plt.Line2D([], [], linestyle=style, color=colour,
                                                              label=f"{name}, {kind}"))
                        drew = True
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel(xlabel)
        ax.set_ylabel("ms (fastest run)")
        ax.set_title(f"{command} ({', '.join(sorted({b for b, _ in found.values()}))})")
        ax.grid(True, which="both", linewidth=0.3)
        ax.legend(handles=[handles[key] for key in sorted(handles)] +
                  processor_handles(plt, per, runs, found), fontsize=7, handlelength=4)
    fig.suptitle("Time against input size")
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


def draw_floors(plt, per, runs, path):
    """floors.png: each case of the usual tables over each of its floors, as
    bars, and each case of the size series over its floors against size;
    every processor of per (by_processor) by its hatch and its marker."""
    import matplotlib.patches
    processors = list(per)
    cases = {p: dict(floor_ratios(tables)) for p, tables in per.items()}
    lines = {p: growth_ratios(tables) for p, tables in per.items()}
    if not any(cases.values()):
        return False
    # A case's bars together: each floor's, one a processor in turn.
    labels = list(dict.fromkeys(label for p in processors for label in cases[p]))
    bars = [(label, name, k, cases[p][label][name]) for label in labels
            for name in sorted({n for p in processors for n in cases[p].get(label, {})})
            for k, p in enumerate(processors) if name in cases[p].get(label, {})]
    names = sorted({name for _, name, _, _ in bars})
    fig = plt.figure(figsize=(13, max(5.0, 0.22 * len(bars) + 1.5)))
    ax = fig.add_subplot(1, 2, 1)
    y, ticks, ticked, last = 0.0, [], [], None
    for label, name, k, ratio in bars:
        if last is not None and label != last:
            y += 0.5   # a gap between cases
        ax.barh(y, ratio, height=0.8, color=f"C{2 + names.index(name)}",
                hatch=HATCHES[k % len(HATCHES)], edgecolor="white", linewidth=0)
        if label != last:
            ticks.append(y)
            ticked.append(label)
        last = label
        y += 1
    handles = [matplotlib.patches.Patch(color=f"C{2 + k}", label=f"time / {name}")
               for k, name in enumerate(names)]
    shown = [p for p in processors if cases[p]]
    handles += [matplotlib.patches.Patch(facecolor="lightgrey", edgecolor="black", linewidth=0,
                                         hatch=HATCHES[processors.index(p) % len(HATCHES)],
                                         label=run_name(runs, p)) for p in shown]
    ax.set_yticks(ticks)
    ax.set_yticklabels(ticked, fontsize=7)
    # Downwards, with room above the first case for the legend.
    ax.set_ylim(y + 0.5, -1.5 - 0.8 * len(handles))
    ax.axvline(1, color="black", linewidth=0.8)
    ax.set_xscale("log")
    ax.set_xlabel("time as a multiple of the floor (below 1: faster than it)")
    ax.grid(True, axis="x", which="both", linewidth=0.3)
    ax.legend(handles=handles, fontsize=7)
    ax.set_title("The benchmark's cases", fontsize=10)
    panels = [("island_labels", "vertices"), ("kernel_bank_smooth", "pixels")]
    for row, (command, xlabel) in enumerate(panels):
        ax = fig.add_subplot(2, 2, 2 * row + 2)
        mine = {p: [l for l in lines[p] if l[0] == command] for p in processors}
        # A colour per kind and floor, the same for every processor.
        keys = list(dict.fromkeys((kind, name) for p in processors for _, kind, name, _ in mine[p]))
        kinds = list(dict.fromkeys(kind for kind, _ in keys))
        for k, p in enumerate(processors):
            for _, kind, name, points in mine[p]:
                xs, ys = zip(*points)
                ax.plot(xs, ys, "-" if kinds.index(kind) == 0 else "--",
                        color=f"C{keys.index((kind, name))}", **marker(k))
        ax.axhline(1, color="black", linewidth=0.8)
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel(xlabel, fontsize=8)
        ax.set_ylabel("time / the floor named", fontsize=8)
        ax.grid(True, which="both", linewidth=0.3)
        ax.set_title(f"{command}: the size series", fontsize=10)
        if keys:
            ax.legend(handles=[plt.Line2D([], [], linestyle="-" if kinds.index(kind) == 0 else "--",
                                          color=f"C{keys.index((kind, name))}",
                                          label=f"{kind}: time / {name}") for kind, name in keys] +
                      processor_handles(plt, per, runs, [p for p in processors if mine[p]]),
                      fontsize=7, handlelength=4)
    fig.suptitle("Time as a multiple of the floors")
    fig.tight_layout()
    fig.savefig(path, dpi=100, metadata={"Software": None})
    plt.close(fig)
    return True


def main(argv):
    if len(argv) == 3 and argv[1] == "--check":
        mode, path, outdir = "check", argv[2], None
    elif len(argv) == 4 and argv[1] == "--merge":
        mode, path, into = "merge", argv[2], argv[3]
    elif len(argv) == 3 and not argv[1].startswith("-"):
        mode, path, outdir = "draw", argv[1], argv[2]
    else:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        if mode == "merge":
            processors = merge(path, into)
            print(f"plot_bench.py: {into}: the rows of {' / '.join(processors)} from {path}")
            return 0
        tables, runs = read_results(path)
    except OSError as e:
        print(f"plot_bench.py: cannot read or write {e.filename}: {e.strerror}", file=sys.stderr)
        return 2
    except NotResults as e:
        print(f"plot_bench.py: {e.path or path} is not a results file of the benchmark "
              f"(NAME_bench --csv) ({FORMAT}): {e}", file=sys.stderr)
        return 2
    title = machine_line(runs)
    per = by_processor(tables)
    if mode == "check":
        for processor, mine in per.items():
            print(f"{run_name(runs, processor)}:")
            for (build, table), rows in mine.items():
                print(f"  {build} | {table} | {len(rows)} rows")
        print(f"run on {title}")
        return 0
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    drew_growth = draw_growth(plt, per, runs, f"{outdir}/growth.png")
    drew_floors = draw_floors(plt, per, runs, f"{outdir}/floors.png")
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
