"""The peer side of the benchmark (NAME_bench): SciPy, igraph and OpenCV on the
inputs the benchmark wrote.

    peer.py island_labels DIR REPS NAME:N ...
    peer.py kernel_bank_smooth DIR REPS M N K CASE:E:MAP ...

For every graph NAME (files DIR/NAME.jc int64, NAME.ir int32, NAME.labels
uint32, N vertices) prints one line "NAME MS COUNT same|differ": the shortest
time of connected_components in milliseconds, its component count, and
whether its labels plus one are the labels island_labels returned; then, with
igraph, "igraph NAME BUILD_MS MS COUNT same|differ": the time of building its
Graph (once), the shortest of its connected_components, its count, and whether
its components are ours as a partition (numbered as they may be).

For every CASE of kernel_bank_smooth prints "CASE MS DIFF" (SciPy), then,
with OpenCV, "opencv CASE MS1 MSALL THREADS DIFF": the shortest times on one
thread and on all THREADS threads, and the largest relative difference of
either result from ours.

A peer whose module is missing prints one line "note TEXT" saying so in place
of its lines.
"""
import importlib
import sys
import time

import numpy as np
from scipy.sparse import csr_matrix, triu
from scipy.sparse.csgraph import connected_components


def fastest_ms(reps, f):
    times = []
    result = None
    for _ in range(reps):
        t0 = time.perf_counter()
        result = f()
        times.append((time.perf_counter() - t0) * 1e3)
    return min(times), result


def optional_module(name, peer, package):
    """The module, or None once a line has said that the peer does not run
    without it (the other peers still do)."""
    try:
        return importlib.import_module(name)
    except ImportError:
        print(f"note {peer} peer not run: no Python module {name} (Debian's {package})",
              flush=True)
        return None


def first_occurrence(labels):
    """labels renumbered 0, 1, ... in the order of their first occurrence: the
    same numbers for any two labellings of the same partition."""
    _, first, inverse = np.unique(labels, return_index=True, return_inverse=True)
    rank = np.empty(len(first), dtype=np.int64)
    rank[np.argsort(first)] = np.arange(len(first))
    return rank[inverse]


def igraph_components(igraph, name, g, n, reps, ours):
    """igraph's connected components of the pattern g made symmetric, as SciPy's
    directed=False reads it: each edge once, from the upper triangle of
    g + g.T.  The edge list is made untimed; the build is Graph(n, edges)
    alone, timed once.  The components are GraphBase.connected_components
    alone, the call into igraph's C library that returns the membership list:
    Graph.connected_components wraps that list in a VertexClustering, whose
    pure-Python pass over it would nearly double the time of a path."""
    upper = triu(g + g.T, k=1).tocoo()
    edges = np.column_stack((upper.row, upper.col)).astype(np.int64)
    build_ms, graph = fastest_ms(1, lambda: igraph.Graph(n=n, edges=edges))
    ms, membership = fastest_ms(reps, lambda: igraph.GraphBase.connected_components(graph, "weak"))
    membership = np.array(membership)
    count = len(np.unique(membership))
    same = np.array_equal(first_occurrence(membership), first_occurrence(ours))
    print(f"igraph {name} {build_ms:.3f} {ms:.3f} {count} {'same' if same else 'differ'}",
          flush=True)


def island_labels(folder, reps, graphs):
    igraph = optional_module("igraph", "igraph", "python3-igraph")
    for entry in graphs:
        name, n = entry.split(":")
        n = int(n)
        jc = np.fromfile(f"{folder}/{name}.jc", dtype=np.int64)
        ir = np.fromfile(f"{folder}/{name}.ir", dtype=np.int32)
        ours = np.fromfile(f"{folder}/{name}.labels", dtype=np.uint32)
        # The compressed columns of a symmetric pattern, read as rows: the
        # same matrix.
        g = csr_matrix((np.ones(len(ir)), ir, jc.astype(np.int32)), shape=(n, n))
        ms, (count, labels) = fastest_ms(reps, lambda: connected_components(g, directed=False))
        same = np.array_equal(labels.astype(np.int64) + 1, ours.astype(np.int64))
        print(f"{name} {ms:.3f} {count} {'same' if same else 'differ'}", flush=True)
        if igraph:
            igraph_components(igraph, name, g, n, reps, ours)


def opencv_smooth(cv2, image_t, ones_t, kernel_t, bank):
    """The SciPy peer's steps by cv2.filter2D, on the transposes (C-ordered,
    as the files lie): per kernel, the image and the ones mask correlated
    with it (filter2D does not flip), zeros outside, anchored at its centre;
    then per pixel the quotient under its own kernel."""
    out = np.empty_like(image_t)
    for q in range(len(bank)):
        w = bank[q]   # kernel q transposed, as the image is
        anchor = (w.shape[1] // 2, w.shape[0] // 2)   # (x, y): column, row
        at = kernel_t == q
        num = cv2.filter2D(image_t, -1, w, anchor=anchor, borderType=cv2.BORDER_CONSTANT)
        den = cv2.filter2D(ones_t, -1, w, anchor=anchor, borderType=cv2.BORDER_CONSTANT)
        out[at] = num[at] / den[at]
    return out


def opencv_case(cv2, threads, reps, case, image_t, kernel_t, bank, ours_t):
    """Times opencv_smooth on one thread, then on all threads, and prints the
    line of case."""
    ones_t = np.ones_like(image_t)

    def run():
        return opencv_smooth(cv2, image_t, ones_t, kernel_t, bank)

    cv2.setNumThreads(1)
    ms1, theirs1 = fastest_ms(reps, run)
    cv2.setNumThreads(threads)
    ms, theirs = fastest_ms(reps, run)
    diff = max(np.max(np.abs(t - ours_t) / np.abs(ours_t)) for t in (theirs1, theirs))
    print(f"opencv {case} {ms1:.3f} {ms:.3f} {threads} {diff:.3e}", flush=True)


def kernel_bank_smooth(folder, reps, args):
    """For every CASE (files DIR/bankCASE, E-by-E-by-K, and DIR/oursCASE; the
    image DIR/A and the index map DIR/MAP, all column-major doubles) prints
    "CASE MS DIFF": the time of one smoothing done the way one would without
    the command, and its largest relative difference from ours; then, with
    OpenCV, the line of opencv_case."""
    from scipy.ndimage import correlate

    cv2 = optional_module("cv2", "OpenCV", "python3-opencv")
    threads = cv2.getNumThreads() if cv2 else 0   # its default: every processor
    m, n, K = int(args[0]), int(args[1]), int(args[2])
    image = np.fromfile(f"{folder}/A").reshape(n, m).T
    ones = np.ones_like(image)
    for entry in args[3:]:
        case, e, index_map = entry.split(":")
        e = int(e)
        bank = np.fromfile(f"{folder}/bank{case}").reshape(K, e, e)
        kernel = np.fromfile(f"{folder}/{index_map}").reshape(n, m).T.astype(np.int64) - 1
        ours = np.fromfile(f"{folder}/ours{case}").reshape(n, m).T

        def smooth():
            out = np.empty_like(image)
            for q in range(K):
                w = bank[q].T   # kernel rows with image rows
                at = kernel == q
                num = correlate(image, w, mode="constant", cval=0.0)
                den = correlate(ones, w, mode="constant", cval=0.0)
                out[at] = num[at] / den[at]
            return out

        ms, theirs = fastest_ms(1, smooth)
        diff = np.max(np.abs(theirs - ours) / np.abs(ours))
        print(f"{case} {ms:.3f} {diff:.3e}", flush=True)
        if cv2:
            opencv_case(cv2, threads, reps, case, image.T, kernel.T, bank, ours.T)


def main(argv):
    command, folder, reps, rest = argv[1], argv[2], int(argv[3]), argv[4:]
    {"island_labels": island_labels,
     "kernel_bank_smooth": kernel_bank_smooth}[command](folder, reps, rest)


if __name__ == "__main__":
    main(sys.argv)
