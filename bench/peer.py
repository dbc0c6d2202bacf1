"""The peer side of the benchmark (NAME_bench): SciPy on the inputs the benchmark wrote.

    peer.py island_labels DIR REPS NAME:N ...
    peer.py kernel_bank_smooth DIR REPS M N K CASE:E:MAP ...

For every graph NAME (files DIR/NAME.jc int64, NAME.ir int32, NAME.labels
uint32, N vertices) prints one line "NAME MS COUNT same|differ": the shortest
time of connected_components in milliseconds, its component count, and
whether its labels plus one are the labels island_labels returned.
"""
import sys
import time

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import connected_components


def fastest_ms(reps, f):
    times = []
    result = None
    for _ in range(reps):
        t0 = time.perf_counter()
        result = f()
        times.append((time.perf_counter() - t0) * 1e3)
    return min(times), result


def island_labels(folder, reps, graphs):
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


def kernel_bank_smooth(folder, reps, args):
    """For every CASE (files DIR/bankCASE, E-by-E-by-K, and DIR/oursCASE; the
    image DIR/A and the index map DIR/MAP, all column-major doubles) prints
    "CASE MS DIFF": the time of one smoothing done the way one would without
    the command, and its largest relative difference from ours."""
    from scipy.ndimage import correlate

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


def main(argv):
    command, folder, reps, rest = argv[1], argv[2], int(argv[3]), argv[4:]
    {"island_labels": island_labels,
     "kernel_bank_smooth": kernel_bank_smooth}[command](folder, reps, rest)


if __name__ == "__main__":
    main(sys.argv)
