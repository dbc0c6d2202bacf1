"""The peer side of plugin_bench: SciPy on the inputs the benchmark wrote.

    peer.py island_labels DIR REPS NAME:N ...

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


# kernel_bank_smooth (to come with its section): scipy.ndimage.correlate of
# the image with each kernel and of a ones mask with it, for the normalisation
# at the borders, then per pixel the quotient of its own kernel.


def main(argv):
    command, folder, reps, rest = argv[1], argv[2], int(argv[3]), argv[4:]
    {"island_labels": island_labels}[command](folder, reps, rest)


if __name__ == "__main__":
    main(sys.argv)
