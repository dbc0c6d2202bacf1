// kernel_bank_smooth on a large image through the stand-in host, beside the
// defined steps as a plain in-process loop (same arithmetic, so the same
// bits), SciPy's ndimage.correlate and OpenCV's filter2D per kernel with a
// ones-mask normalisation, the way one would do it without the command; and
// two floors measured in the same run: memory (a fresh output through the
// stand-in host, one pass over A, I and B) and arithmetic (the machine's peak
// for one load, one multiply and one add per interior tap at the call's
// width).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench.hpp"
#include "client.hpp"
// The command's own request for huge pages on a fresh output (a no-op
// elsewhere than Linux), which the memory floor makes too.
#include "kernel_bank_smooth.hpp"
#include "kernel_bank_smooth_reference.hpp"

namespace {

// K kernels of e by f, their weights drawn from [0.05, 1.05): every sum of
// weights positive.
std::vector<double> random_bank(bench::Rng &rng, int e, int f, int K)
{
    std::vector<double> bank((size_t)e * f * K);
    for (double &w : bank) w = 0.05 + rng.unit();
    return bank;
}

// The same into fresh zeroed memory, as the host's new output array is.
double *literal_fresh(const double *A, int m, int n, const double *bank, int e, int f,
                      const double *I)
{
    const size_t count = (size_t)m * (size_t)n;
    double *B = (double *)std::calloc(count ? count : 1, sizeof(double));
    smoothing_reference_into(A, m, n, bank, e, f, I, B);
    return B;
}

// OpenCV's run of a case: the fastest times on one thread and on all of its
// threads, how many those are, and the largest relative difference of either
// result from ours.
struct OpenCvResult {
    double one_ms = -1, all_ms = -1, diff = -1;
    int threads = 0;
};

// A peer line that is not SciPy's: OpenCV's on case k ("opencv <k> <ms on one
// thread> <ms on all> <threads> <largest relative difference>") goes into
// rows[first + k].opencv, a peer's "note <text>" (it did not run) into notes,
// once.
template <class R> void read_other_peers(const std::string &line, std::vector<R> &rows,
                                         size_t first, std::vector<std::string> &notes)
{
    unsigned k = 0;
    OpenCvResult r;
    if (std::sscanf(line.c_str(), "opencv %u %lf %lf %d %lf", &k, &r.one_ms, &r.all_ms, &r.threads,
                    &r.diff) == 5 &&
        first + k < rows.size())
        rows[first + k].opencv = r;
    else if (line.rfind("note ", 0) == 0 &&
             std::find(notes.begin(), notes.end(), line.substr(5)) == notes.end())
        notes.push_back(line.substr(5));
}

// OpenCV's all-threads runs for the notes: "all N threads", N as the rows
// say, or "all threads" where none ran.
template <class R> std::string opencv_threads(const std::vector<R> &rows)
{
    for (const R &r : rows)
        if (r.opencv.threads > 0) return "all " + std::to_string(r.opencv.threads) + " threads";
    return "all threads";
}

// OpenCV's cells after ms: its time on one thread, then on all, each beside
// ms_per times it (a ratio to ours, or ns per pixel), then its largest
// relative difference.
std::vector<std::string> opencv_cells(const OpenCvResult &cv, int decimals, double ms_per,
                                      int per_decimals)
{
    char diff[32] = "-";
    if (cv.diff >= 0) std::snprintf(diff, sizeof diff, "%.1e", cv.diff);
    return {bench::fixed(cv.one_ms, decimals),
            cv.one_ms > 0 ? bench::fixed(cv.one_ms * ms_per, per_decimals) : "-",
            bench::fixed(cv.all_ms, decimals),
            cv.all_ms > 0 ? bench::fixed(cv.all_ms * ms_per, per_decimals) : "-", diff};
}

// The memory floor as an entry point, run through the stand-in host as the
// command is: it creates the output array as the command does (asking for
// huge pages on it as the command does), then makes one pass that reads every
// element of A and I and writes every element of B.
void memory_floor(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    const mwSize m = mxGetM(prhs[0]), n = mxGetN(prhs[0]);
    plhs[0] = mxCreateDoubleMatrix(m, n, mxREAL);
    const double *A = mxGetPr(prhs[0]), *I = mxGetPr(prhs[2]);
    double *B = mxGetPr(plhs[0]);
    const size_t count = (size_t)m * (size_t)n;
    AskForHugePages(B, count);
    for (size_t k = 0; k < count; k++) B[k] = A[k] + I[k];
}

// Vectors of the buffer that the arithmetic floor loads from, again and
// again: a few KiB, always in the first-level cache; a multiple of every
// count of chains.
enum { kFloorVectors = 48 };

typedef double FloorV2 __attribute__((vector_size(16)));
typedef double FloorV4 __attribute__((vector_size(32)));
typedef double FloorV8 __attribute__((vector_size(64)));

// rounds passes over the buffer at x, L doubles a vector: per vector one
// load, one multiply by the weight held in a register and one add into one
// of C independent accumulators, in turn; returns their sum, to be kept.
template <typename V, int L, int C>
static inline __attribute__((always_inline)) double floor_rounds(const double *x, long long rounds,
                                                                 double weight)
{
    V acc[C], w;
    for (int l = 0; l < L; l++) w[l] = weight;
    for (int u = 0; u < C; u++) acc[u] = w - w;
    for (long long r = 0; r < rounds; r++) {
        const double *p = x;
        __asm__ volatile("" : "+r"(p));   // loaded afresh in every round
#pragma GCC unroll 48
        for (int k = 0; k < kFloorVectors; k++) {
            V v;
            std::memcpy(&v, p + (size_t)k * L, sizeof v);
            acc[k % C] += v * w;
        }
    }
    double sum = 0.0;
    for (int u = 0; u < C; u++)
        for (int l = 0; l < L; l++) sum += acc[u][l];
    return sum;
}

// One shape of the arithmetic floor's loop: a vector width and a number of
// independent chains (to hide the add's latency; more than the registers
// hold spill).
struct FloorShape {
    int lanes, chains;
    double (*rounds)(const double *x, long long rounds, double w);
};

#define FLOOR_SHAPE(L, C, TARGET) \
    TARGET double floor_##L##_##C(const double *x, long long r, double w) \
    { \
        return floor_rounds<FloorV##L, L, C>(x, r, w); \
    }
#define FLOOR_WIDTH(L, TARGET) \
    FLOOR_SHAPE(L, 4, TARGET) \
    FLOOR_SHAPE(L, 6, TARGET) \
    FLOOR_SHAPE(L, 8, TARGET) \
    FLOOR_SHAPE(L, 12, TARGET) \
    FLOOR_SHAPE(L, 16, TARGET)
#define FLOOR_ROW(L) \
    {L, 4, floor_##L##_4}, {L, 6, floor_##L##_6}, {L, 8, floor_##L##_8}, {L, 12, floor_##L##_12}, \
    { \
        L, 16, floor_##L##_16 \
    }

FLOOR_WIDTH(2, )
FLOOR_WIDTH(4, __attribute__((target("avx2"))))
#if defined(__x86_64__)
FLOOR_WIDTH(8, __attribute__((target("avx512f"))))
#endif

// Every shape the floor tries; those of widths the machine does not run
// (VectorLanes) are left out when it runs.
const FloorShape kFloorShapes[] = {FLOOR_ROW(2), FLOOR_ROW(4),
#if defined(__x86_64__)
                                   FLOOR_ROW(8)
#endif
};

// The load floor: the loads that the one-kernel blocks of the core make,
// at their own addresses and strides, one add each and no multiply: over the
// interior pixels of every column, blocks of 8 vectors of L lanes down the
// column, every tap's 8 vectors read from the image itself (columns m
// apart, rows offset by the tap's kernel row).  With aligned, each tap's row
// rounded down to a whole vector, so that no load crosses a cache line: what
// the crossings cost.  Returns the sum, to be kept.
template <typename V, int L>
static inline __attribute__((always_inline)) double load_floor(const double *A, int m, int n, int e,
                                                               int f, bool aligned)
{
    enum { U = 8 };
    const int hr = (e - 1) / 2, hc = (f - 1) / 2;
    V acc[U] = {};
    for (int i = hc; i < n - hc; i++) {
        for (int j = hr; j + U * L <= m - hr; j += U * L) {
            const double *a = A + (j - hr) + (size_t)m * (i - hc);
            for (int kr = 0; kr < e; kr++) {
                const int r = aligned ? kr / L * L : kr;
                for (int kc = 0; kc < f; kc++) {
                    const double *p = a + r + (size_t)m * kc;
                    for (int u = 0; u < U; u++) {
                        V v;
                        std::memcpy(&v, p + u * L, sizeof v);
                        acc[u] += v;
                    }
                }
            }
        }
    }
    double sum = 0.0;
    for (int u = 0; u < U; u++)
        for (int l = 0; l < L; l++) sum += acc[u][l];
    return sum;
}
double load_floor2(const double *A, int m, int n, int e, int f, bool aligned)
{
    return load_floor<FloorV2, 2>(A, m, n, e, f, aligned);
}
__attribute__((target("avx2"))) double load_floor4(const double *A, int m, int n, int e, int f,
                                                   bool aligned)
{
    return load_floor<FloorV4, 4>(A, m, n, e, f, aligned);
}

// One plain read of count doubles at x, in vectors of L lanes into 4
// independent sums (in the order a vector loop reads them): what the check
// of I costs at least.
template <typename V, int L>
static inline __attribute__((always_inline)) double plain_read(const double *x, size_t count)
{
    V acc[4] = {};
    size_t k = 0;
    for (; k + 4 * L <= count; k += 4 * L)
        for (int u = 0; u < 4; u++) {
            V v;
            std::memcpy(&v, x + k + (size_t)u * L, sizeof v);
            acc[u] += v;
        }
    double sum = 0.0;
    for (; k < count; k++) sum += x[k];
    for (int u = 0; u < 4; u++)
        for (int l = 0; l < L; l++) sum += acc[u][l];
    return sum;
}
double plain_read2(const double *x, size_t count) { return plain_read<FloorV2, 2>(x, count); }
__attribute__((target("avx2"))) double plain_read4(const double *x, size_t count)
{
    return plain_read<FloorV4, 4>(x, count);
}

// Fastest time of the floor's loop of the given shape for taps taps.
double floor_ms(int reps, double taps, const FloorShape &shape)
{
    alignas(64) double x[kFloorVectors * 8];
    for (int k = 0; k < kFloorVectors * 8; k++) x[k] = 0.5 + k / 1024.0;
    const long long rounds = (long long)(taps / shape.lanes / kFloorVectors + 1);
    double sum = 0.0;
    const double ms = bench::fastest_ms(reps, [&] { sum += shape.rounds(x, rounds, 0.75); });
    bench::keep((unsigned long long)sum);
    return ms;
}

// The arithmetic floor: of every shape this machine runs, the fastest for
// one load, multiply and add per tap (each timed in turn with the others,
// on a fixed count of taps), and its rate in taps per ns.
struct ArithmeticFloor {
    FloorShape shape;
    double taps_per_ns;
    std::vector<std::pair<FloorShape, double>> tried;   // each shape and its taps per ns
    // Fastest time of the chosen shape for taps taps.
    double ms(int reps, double taps) const { return floor_ms(reps, taps, shape); }
    std::string name() const
    {
        return std::to_string(shape.lanes) + " lanes, " + std::to_string(shape.chains) + " chains";
    }
};

ArithmeticFloor find_arithmetic_floor(const bench::Options &o)
{
    const double taps = o.smoke ? double(1 << 16) : double(1 << 26);
    ArithmeticFloor f{kFloorShapes[0], 0.0, {}};
    std::vector<double> best;
    for (const FloorShape &s : kFloorShapes)
        if (s.lanes <= VectorLanes()) f.tried.push_back({s, 0.0});
    best.assign(f.tried.size(), 1e300);
    for (int r = 0; r < o.reps; r++)
        for (size_t k = 0; k < f.tried.size(); k++)
            best[k] = std::min(best[k], floor_ms(1, taps, f.tried[k].first));
    for (size_t k = 0; k < f.tried.size(); k++) {
        f.tried[k].second = taps / best[k] / 1e6;
        if (f.tried[k].second > f.taps_per_ns)
            f.shape = f.tried[k].first, f.taps_per_ns = f.tried[k].second;
    }
    return f;
}

// The table of the floor's shapes: taps per ns of each width and count of
// chains tried, the fastest marked.
void print_floor_shapes(const std::string &command, const ArithmeticFloor &f)
{
    bench::Table t;
    t.key = command + MEX_SUFFIX + " floor shapes";
    t.title = command + MEX_SUFFIX + ": shapes of the arithmetic floor's loop, taps per ns";
    t.header = {"lanes"};
    std::vector<int> chains;
    for (const auto &s : f.tried)
        if (std::find(chains.begin(), chains.end(), s.first.chains) == chains.end())
            chains.push_back(s.first.chains);
    for (int c : chains) t.header.push_back(std::to_string(c) + " chains");
    for (size_t k = 0; k < f.tried.size(); k += chains.size()) {
        std::vector<std::string> row = {std::to_string(f.tried[k].first.lanes)};
        for (size_t c = 0; c < chains.size(); c++) {
            const auto &s = f.tried[k + c];
            const bool chosen = s.first.lanes == f.shape.lanes && s.first.chains == f.shape.chains;
            row.push_back(bench::fixed(s.second, 1) + (chosen ? " *" : ""));
        }
        t.rows.push_back(row);
    }
    t.notes = {
        "Each shape: one load from the first-level cache, one multiply by a weight in a register "
        "and one add (no contraction) per tap, in vectors of that many lanes and that many "
        "independent chains; fastest of the runs, the shapes timed in turn.  * the fastest, "
        "the arithmetic floor of the tables below: " +
        f.name() + ", " + bench::fixed(f.taps_per_ns, 1) + " taps per ns."};
    t.print();
}

struct Case {
    std::string name, map;
    int size;   // e = f
    bool regions;
};

// The core's interior paths this machine runs.
std::vector<int> machine_paths()
{
    std::vector<int> paths;
    for (int path = 0; path < Paths(); path++)
        if (PathRuns(path)) paths.push_back(path);
    return paths;
}

// The fastest of reps runs of each of fs, run in turn (f0, f1, ..., f0, f1,
// ...), so that a machine whose speed drifts slows them alike.
std::vector<double> fastest_in_turn(int reps, const std::vector<std::function<void()>> &fs)
{
    std::vector<double> best(fs.size(), 1e300);
    for (int r = 0; r < reps; r++)
        for (size_t k = 0; k < fs.size(); k++)
            best[k] = std::min(best[k], bench::fastest_ms(1, fs[k]));
    return best;
}

// The core by each of paths, forced, into out, the paths timed in turn
// (fastest_in_turn); each result held to want's bits, else the benchmark
// ends, naming what it measured.  The fastest time of each path.
std::vector<double> paths_ms(int reps, const std::vector<int> &paths, const double *A, int m, int n,
                             const double *bank, int e, int f, const double *I, const double *want,
                             std::vector<double> &out, const std::string &what)
{
    std::vector<std::function<void()>> runs;
    for (int path : paths)
        runs.push_back([&, path] { SmoothWithPath(A, m, n, bank, e, f, I, out.data(), path); });
    const std::vector<double> ms = fastest_in_turn(reps, runs);
    for (int path : paths) {
        SmoothWithPath(A, m, n, bank, e, f, I, out.data(), path);
        if (std::memcmp(want, out.data(), out.size() * sizeof(double)) != 0) {
            std::fprintf(stderr, "%s: the core's path %s differs from the defined steps\n",
                         what.c_str(), PathName(path));
            std::exit(1);
        }
    }
    return ms;
}

// The fresh output alone, as an entry point run through the stand-in host:
// created as the call creates it, huge pages asked for as the call asks, and
// one element of every 4 KiB page written, so that each page is faulted in.
void output_floor(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    const mwSize m = mxGetM(prhs[0]), n = mxGetN(prhs[0]);
    plhs[0] = mxCreateDoubleMatrix(m, n, mxREAL);
    double *B = mxGetPr(plhs[0]);
    const size_t count = (size_t)m * (size_t)n;
    AskForHugePages(B, count);
    for (size_t k = 0; k < count; k += 512) B[k] = 1.0;
}

// Index maps for K kernels on an m-by-n image, kernel k named as k + 1 plus
// a fraction: constant squares of side side, runs down each column that
// change kernel every run rows (offset per column), and drawn per pixel.
struct SweepMaps {
    std::vector<double> regions, runs, random;
};

SweepMaps sweep_maps(bench::Rng &rng, int m, int n, int K, int side, int run)
{
    SweepMaps maps{std::vector<double>((size_t)m * n), std::vector<double>((size_t)m * n),
                   std::vector<double>((size_t)m * n)};
    const int down = (m + side - 1) / side, across = (n + side - 1) / side;
    std::vector<double> square((size_t)down * across);
    for (double &k : square) k = 1 + (double)(rng.next() % K);
    for (int i = 0; i < n; i++) {
        const int offset = (int)rng.below((size_t)run);
        double runs_kernel = 1 + (double)(rng.next() % K);
        for (int j = 0; j < m; j++) {
            if ((j + offset) % run == 0) runs_kernel = 1 + (double)(rng.next() % K);
            const size_t at = j + (size_t)m * i;
            maps.regions[at] = square[j / side + (size_t)down * (i / side)] + 0.25;
            maps.runs[at] = runs_kernel + 0.5;
            maps.random[at] = 1 + (double)(rng.next() % K) + 0.5 * rng.unit();
        }
    }
    return maps;
}

// The dispatch's table: the core by every path this machine runs, forced,
// for banks of K = 1 to 17, 24, 32 and 64 kernels of 5 x 5 and 11 x 11, under
// maps in regions, in runs and per pixel; beside each row the path that the
// dispatch picks, its time over the fastest path's, and per pixel over
// regions.  Every path's result is held to the literal loop's bits.  Run
// unless --filter names other cases.
void bench_kernel_bank_smooth_dispatch(const bench::Options &o, const std::string &command)
{
    if (!bench::selected(o, "dispatch")) return; /* --filter dispatch: this table alone */
    const int m = o.smoke ? 48 : 1024, n = m, run = 37, side = o.smoke ? 16 : 128;
    const std::vector<int> paths = machine_paths();
    std::vector<int> banks;
    for (int K = 1; K <= 17; K++) banks.push_back(K);
    for (int K : {24, 32, 64}) banks.push_back(K);
    if (o.smoke) banks = {1, 5, 17};

    bench::Table t;
    t.key = command + MEX_SUFFIX + " dispatch";
    t.title = command + MEX_SUFFIX + ": the core by each path, " + std::to_string(m) + " x " +
              std::to_string(n) + " image, ms";
    t.header = {"kernel", "K", "map"};
    for (int path : paths) t.header.push_back(PathName(path));
    t.header.insert(t.header.end(),
                    {"dispatch", "x fastest path", "x regions", "x fastest larger bank"});
    bench::Rng rng{31};
    std::vector<double> A((size_t)m * n), out((size_t)m * n), want((size_t)m * n);
    for (double &v : A) v = rng.unit();
    const char *map_names[] = {"regions", "runs", "per pixel"};
    for (int size : {5, 11}) {
        const size_t first = t.rows.size();
        std::vector<double> chosen_ms;   // by the dispatch's path, per row
        for (int K : banks) {
            const std::vector<double> bank = random_bank(rng, size, size, K);
            const SweepMaps maps = sweep_maps(rng, m, n, K, side, run);
            const std::vector<double> *map[] = {&maps.regions, &maps.runs, &maps.random};
            double regions_ms = 0;
            for (int k = 0; k < 3; k++) {
                const double *I = map[k]->data();
                smoothing_reference_into(A.data(), m, n, bank.data(), size, size, I, want.data());
                const std::string what = std::to_string(size) + "x" + std::to_string(size) +
                                         ", K = " + std::to_string(K) + ", " + map_names[k];
                const std::vector<double> ms = paths_ms(o.reps, paths, A.data(), m, n, bank.data(),
                                                        size, size, I, want.data(), out, what);
                const int path = PathFor(K, size, size);
                const size_t at = std::find(paths.begin(), paths.end(), path) - paths.begin();
                const double mine = ms[at], best = *std::min_element(ms.begin(), ms.end());
                if (k == 0) regions_ms = mine;
                std::vector<std::string> row = {std::to_string(size) + "x" + std::to_string(size),
                                                std::to_string(K), map_names[k]};
                for (double v : ms) row.push_back(bench::fixed(v, 2));
                row.push_back(PathName(path));
                row.push_back(bench::fixed(mine / best, 2));
                row.push_back(bench::fixed(mine / regions_ms, 2));
                row.push_back("");
                t.rows.push_back(row);
                chosen_ms.push_back(mine);
            }
        }
        // Each row over the fastest dispatched time of a larger bank under the same map.
        for (size_t r = 0; r < chosen_ms.size(); r++) {
            double least = 1e300;
            for (size_t q = r + 3; q < chosen_ms.size(); q += 3)
                least = std::min(least, chosen_ms[q]);
            t.rows[first + r].back() = least < 1e300 ? bench::fixed(chosen_ms[r] / least, 2) : "-";
        }
    }
    t.notes = {
        "Each path forced (SmoothWithPath), into an output already in memory, the paths of a row timed "
        "in turn; every result the same bits as the literal loop.  regions: constant squares of " +
            std::to_string(side) + " pixels; runs: down each column the kernel changes every " +
            std::to_string(run) + " rows; per pixel: drawn per pixel.",
        "dispatch: the path a call takes here (PathFor); x fastest path: its time over the fastest "
        "path's; x regions: its time over its time under regions, same bank; x fastest larger bank: "
        "its time over the least dispatched time of any larger bank under the same map and kernel size.",
    };
    t.print();
}

}   // namespace

void bench_kernel_bank_smooth(const bench::Options &o)
{
    const std::string command = o.plugin.empty() ? "kernel_bank_smooth" : o.plugin;
    const standin::Plugin plugin = standin::load(command);
    const int m = o.smoke ? 64 : 2048, n = m, K = 16, block = o.smoke ? 16 : 256;

    bench::Rng rng{7};
    std::vector<double> A((size_t)m * n);
    for (double &v : A) v = rng.unit();
    standin::Array image = standin::doubles((size_t)m, (size_t)n, A);

    // Index maps: constant over block-by-block squares, or drawn per pixel;
    // values k + a fraction, which truncates to kernel k.
    std::vector<double> regions((size_t)m * n), random((size_t)m * n);
    std::vector<double> square_kernel((size_t)((m + block - 1) / block) * ((n + block - 1) / block));
    for (double &k : square_kernel) k = 1 + (double)(rng.next() % K);
    const int squares_down = (m + block - 1) / block;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) {
            regions[j + (size_t)m * i] =
                square_kernel[j / block + squares_down * (i / block)] + 0.25;
            random[j + (size_t)m * i] = 1 + (double)(rng.next() % K) + 0.5 * rng.unit();
        }
    standin::Array region_map = standin::doubles((size_t)m, (size_t)n, regions);
    standin::Array random_map = standin::doubles((size_t)m, (size_t)n, random);

    const std::string squares =
        "constant " + std::to_string(block) + "x" + std::to_string(block) + " squares";
    const Case cases[] = {{"5x5 regions", squares, 5, true},
                          {"5x5 random", "drawn per pixel", 5, false},
                          {"11x11 regions", squares, 11, true},
                          {"11x11 random", "drawn per pixel", 11, false}};

    bench::ScratchDir dir;
    if (o.peer) {
        bench::write_file(dir.file("A"), A.data(), A.size() * sizeof(double));
        bench::write_file(dir.file("regions"), regions.data(), regions.size() * sizeof(double));
        bench::write_file(dir.file("random"), random.data(), random.size() * sizeof(double));
    }

    const ArithmeticFloor arithmetic = find_arithmetic_floor(o);
    print_floor_shapes(command, arithmetic);
    const std::vector<int> paths = machine_paths();
    const standin::Plugin floor_entry{"memory floor", memory_floor};
    const standin::Plugin output_entry{"fresh output", output_floor};
    standin::Plugin baseline;
    if (!o.baseline.empty()) baseline = standin::load(o.baseline);

    struct Row {
        const Case *c = nullptr;
        double ms = 0, literal_ms = 0, taps = 0;
        double core_ms = 0, literal_core_ms = 0;   // into an output already in memory
        double memory_ms = 0, arithmetic_ms = 0;   // the floors
        double baseline_ms = -1;                   // the --baseline file's call, in turn with ours
        double output_ms = 0, check_ms = 0, read_ms = 0, fresh_core_ms = 0;   // where the call goes
        double load_ms = 0, aligned_load_ms = 0;                              // the load floors
        std::vector<double> path_ms;   // the core by each path of paths
        int path = 0;                  // the path the call takes
        double peer_ms = -1, peer_diff = -1;
        OpenCvResult opencv = {};
    };
    std::vector<Row> rows;
    std::vector<std::string> peer_args = {"kernel_bank_smooth",   dir.path,
                                          std::to_string(o.reps), std::to_string(m),
                                          std::to_string(n),      std::to_string(K)};
    for (const Case &c : cases) {
        if (!bench::selected(o, c.name)) continue;
        const int e = c.size, f = c.size;
        const std::vector<double> bank = random_bank(rng, e, f, K);
        standin::Array bank_array = standin::doubles({(size_t)e, (size_t)f, (size_t)K}, bank);
        const mxArray *map = c.regions ? region_map.get() : random_map.get();
        const std::vector<const mxArray *> inputs = {image.get(), bank_array.get(), map};

        // Only the call is timed (in turn with the baseline's, if asked for);
        // its output is kept for the check below.
        standin::Outcome call;
        double ms, baseline_ms = -1;
        if (o.baseline.empty()) {
            ms = bench::time_call(plugin, 1, inputs, o.reps, c.name, call);
        } else {
            ms = baseline_ms = 1e300;
            for (int r = 0; r < o.reps; r++) {
                standin::Outcome other;
                ms = std::min(ms, bench::time_call(plugin, 1, inputs, 1, c.name, call));
                baseline_ms =
                    std::min(baseline_ms, bench::time_call(baseline, 1, inputs, 1, c.name, other));
            }
        }
        const std::vector<double> ours = standin::values(call.outputs[0].get());

        // A benchmark of a wrong result measures nothing: the same bits, first.
        const double *I = mxGetPr(map);
        double *want = nullptr;
        const double literal_ms = bench::fastest_ms(o.reps, [&] {
            std::free(want);
            want = literal_fresh(A.data(), m, n, bank.data(), e, f, I);
        });
        if (std::memcmp(want, ours.data(), ours.size() * sizeof(double)) != 0) {
            std::fprintf(stderr, "%s: kernel_bank_smooth differs from the defined steps\n",
                         c.name.c_str());
            std::exit(1);
        }

        // The core by each path, in turn, each result held to the call's.
        std::vector<double> out((size_t)m * n, 1.0);
        const std::vector<double> path_ms =
            paths_ms(o.reps, paths, A.data(), m, n, bank.data(), e, f, I, want, out, c.name);
        std::free(want);
        const double core_ms = bench::fastest_ms(o.reps, [&] {
            SmoothWithKernels(A.data(), m, n, bank.data(), e, f, I, -1, out.data());
        });
        const double literal_core_ms = bench::fastest_ms(o.reps, [&] {
            smoothing_reference_into(A.data(), m, n, bank.data(), e, f, I, out.data());
        });

        // Where the call goes: its fresh output alone, its check of I alone,
        // and the core into a fresh block (huge pages asked for as the call
        // asks), whose first writes fault its pages in.
        standin::Outcome floor, output;
        const double memory_ms = bench::time_call(floor_entry, 1, inputs, o.reps, c.name, floor);
        const double output_ms = bench::time_call(output_entry, 1, inputs, o.reps, c.name, output);
        bool named = true;
        const double check_ms =
            bench::fastest_ms(o.reps, [&] { named &= NamesKernels(I, m * n, K, VectorLanes()); });
        if (!named) {
            std::fprintf(stderr, "%s: the index map names no kernel of the bank\n", c.name.c_str());
            std::exit(1);
        }
        const double read_ms = bench::fastest_ms(o.reps, [&] {
            const size_t count = (size_t)m * (size_t)n;
            const double sum = VectorLanes() >= 4 ? plain_read4(I, count) : plain_read2(I, count);
            bench::keep((unsigned long long)sum);
        });
        double load_ms[2];
        for (int aligned = 0; aligned < 2; aligned++)
            load_ms[aligned] = bench::fastest_ms(o.reps, [&] {
                const double sum = VectorLanes() >= 4 ? load_floor4(A.data(), m, n, e, f, aligned)
                                                      : load_floor2(A.data(), m, n, e, f, aligned);
                bench::keep((unsigned long long)sum);
            });
        const double fresh_core_ms = bench::fastest_ms(o.reps, [&] {
            const size_t count = (size_t)m * (size_t)n;
            double *B = (double *)std::calloc(count, sizeof(double));
            AskForHugePages(B, count);
            SmoothWithKernels(A.data(), m, n, bank.data(), e, f, I, -1, B);
            bench::keep((unsigned long long)B[count / 2]);
            std::free(B);
        });
        const double interior = (double)(m - e + 1) * (n - f + 1) * e * f;
        const double arithmetic_ms = arithmetic.ms(o.reps, interior);

        Row row;
        row.c = &c;
        row.ms = ms;
        row.literal_ms = literal_ms;
        row.taps = (double)m * n * e * f;
        row.core_ms = core_ms;
        row.literal_core_ms = literal_core_ms;
        row.memory_ms = memory_ms;
        row.arithmetic_ms = arithmetic_ms;
        row.baseline_ms = baseline_ms;
        row.output_ms = output_ms;
        row.check_ms = check_ms;
        row.read_ms = read_ms;
        row.load_ms = load_ms[0];
        row.aligned_load_ms = load_ms[1];
        row.fresh_core_ms = fresh_core_ms;
        row.path_ms = path_ms;
        row.path = PathFor(K, e, f);
        rows.push_back(row);
        if (o.peer) {
            const std::string k = std::to_string(rows.size() - 1);
            bench::write_file(dir.file("bank" + k), bank.data(), bank.size() * sizeof(double));
            bench::write_file(dir.file("ours" + k), ours.data(), ours.size() * sizeof(double));
            peer_args.push_back(k + ":" + std::to_string(e) + ":" +
                                (c.regions ? "regions" : "random"));
        }
    }

    std::string why;
    std::vector<std::string> peer_notes;
    std::vector<std::string> peer =
        o.peer ? bench::run_peer(o, peer_args, &why) : std::vector<std::string>{};
    if (!o.peer) why = "SciPy and OpenCV peers not run";
    for (const std::string &line : peer) {
        // "<k> <ms> <largest relative difference>"
        unsigned k = 0;
        double ms = 0, diff = 0;
        if (std::sscanf(line.c_str(), "%u %lf %lf", &k, &ms, &diff) == 3 && k < rows.size()) {
            rows[k].peer_ms = ms;
            rows[k].peer_diff = diff;
        } else {
            read_other_peers(line, rows, 0, peer_notes);
        }
    }

    // A call may beat the memory floor: a negative difference is shown as one.
    auto signed_fixed = [](double v, int decimals) {
        return v < 0 ? "-" + bench::fixed(-v, decimals) : bench::fixed(v, decimals);
    };
    bench::Table t;
    t.title = command + MEX_SUFFIX + ": " + std::to_string(m) + " x " + std::to_string(n) +
              " image, K = " + std::to_string(K) + " kernels, against the defined steps and SciPy";
    t.header = {"case",
                "index map",
                "path",
                "taps",
                "ms",
                "ns/tap",
                "memory floor ms",
                "x memory floor",
                "arith. floor ms",
                "beyond memory / arith.",
                "load floor ms",
                "x (memory + larger floor)",
                "literal ms",
                "literal ns/tap",
                "x literal",
                "core ms",
                "core x literal",
                "SciPy ms",
                "SciPy / ours",
                "SciPy max rel. diff"};
    t.header.insert(t.header.end(),
                    {"OpenCV 1 thread ms", "OpenCV 1 thread / ours", "OpenCV all threads ms",
                     "OpenCV all threads / ours", "OpenCV max rel. diff"});
    if (!o.baseline.empty()) {
        t.header.push_back("baseline ms");
        t.header.push_back("x baseline");
    }
    for (const Row &r : rows) {
        char diff[32] = "-";
        if (r.peer_diff >= 0) std::snprintf(diff, sizeof diff, "%.1e", r.peer_diff);
        t.rows.push_back({r.c->name,
                          r.c->map,
                          PathName(r.path),
                          bench::grouped((unsigned long long)r.taps),
                          bench::fixed(r.ms, 1),
                          bench::fixed(r.ms * 1e6 / r.taps, 3),
                          bench::fixed(r.memory_ms, 1),
                          bench::fixed(r.ms / r.memory_ms, 2),
                          bench::fixed(r.arithmetic_ms, 1),
                          signed_fixed((r.ms - r.memory_ms) / r.arithmetic_ms, 2),
                          bench::fixed(r.load_ms, 1),
                          bench::fixed(r.ms / (r.memory_ms + std::max(r.arithmetic_ms, r.load_ms)),
                                       2),
                          bench::fixed(r.literal_ms, 1),
                          bench::fixed(r.literal_ms * 1e6 / r.taps, 3),
                          bench::fixed(r.literal_ms / r.ms, 2),
                          bench::fixed(r.core_ms, 1),
                          bench::fixed(r.literal_core_ms / r.core_ms, 2),
                          bench::fixed(r.peer_ms, 1),
                          r.peer_ms > 0 ? bench::fixed(r.peer_ms / r.ms, 1) : "-",
                          diff});
        const std::vector<std::string> cv = opencv_cells(r.opencv, 1, 1 / r.ms, 1);
        t.rows.back().insert(t.rows.back().end(), cv.begin(), cv.end());
        if (!o.baseline.empty()) {
            t.rows.back().push_back(bench::fixed(r.baseline_ms, 1));
            t.rows.back().push_back(bench::fixed(r.ms / r.baseline_ms, 2));
        }
    }
    t.notes = {
        "ms: one kernel_bank_smooth call through the stand-in host (checks and the new output array included); "
        "path: the core's interior path that the call takes on this machine, by its own dispatch.",
        "memory floor: a fresh output array made through the stand-in host as the call makes it, then "
        "one pass that reads every element of A and I and writes every element of it; x memory floor: "
        "ms over it.",
        "arith. floor: the interior taps ((m-e+1)*(n-f+1)*e*f), each one load from the first-level cache, "
        "one multiply by a weight in a register and one add, in the fastest shape of the table above (" +
            arithmetic.name() + ", " + bench::fixed(arithmetic.taps_per_ns, 1) +
            " taps per ns): this machine's peak for that arithmetic.  beyond memory / arith.: "
            "(ms - memory floor) over it.",
        "load floor: the loads of the core's blocks of one kernel at their own addresses (8 vectors "
        "down a column per tap, rows offset by the kernel row, the image's columns m apart), one add "
        "each and no multiply, the widest vectors this machine runs; x (memory + larger floor): ms over "
        "the memory floor plus the larger of the arithmetic and the load floor.",
        "literal: the plain reference the tests use (every tap tested, both sums in tap order, fresh zeroed output); "
        "its result equals the call's bit for bit, and so does every path's of the core.",
        "core: the command's core alone (its source compiled in here) into an output already in memory, "
        "beside the literal loop into the same: the arithmetic without the host's part.",
        "taps: m*n*e*f.  SciPy: ndimage.correlate of the image and of a ones mask with each of the K kernels "
        "(mode constant), then per pixel the quotient under its own kernel; checked against ours with a "
        "relative tolerance, since the order of sums differs; one run, not the fastest of several.",
        "OpenCV: the same steps by cv2.filter2D (a correlation, BORDER_CONSTANT, so zeros outside, "
        "anchored at the kernel's centre), fastest of the runs, on 1 thread (cv2.setNumThreads(1)) "
        "and on " +
            opencv_threads(rows) +
            " (its default, cv2.getNumThreads()); / ours: its time over ms; max rel. diff: the "
            "larger of the two runs' largest relative differences from ours.  Where the two times "
            "are alike, filter2D ran on one thread whatever the setting (as Debian 12's OpenCV 4.6 "
            "does).",
    };
    if (!o.baseline.empty())
        t.notes.push_back("baseline: dist/" + o.baseline + MEX_SUFFIX +
                          " called on the same inputs, in turn with ours; x baseline: ms over it.");
    t.notes.insert(t.notes.end(), peer_notes.begin(), peer_notes.end());
    if (!why.empty()) t.notes.push_back(why);
    t.print();

    // Where the call goes, and the core at each of its widths.
    bench::Table parts;
    parts.key = command + MEX_SUFFIX + " parts";
    parts.title = command + MEX_SUFFIX + ": where the call goes, and the core by each path";
    parts.header = {"case",
                    "ms",
                    "fresh output ms",
                    "check of I ms",
                    "plain read of I ms",
                    "check x read",
                    "core ms",
                    "core into a fresh output ms",
                    "rest ms",
                    "load floor ms",
                    "aligned load floor ms",
                    "core x load floor"};
    for (int path : paths) parts.header.push_back(std::string("core, ") + PathName(path) + " ms");
    for (const Row &r : rows) {
        std::vector<std::string> row = {r.c->name,
                                        bench::fixed(r.ms, 1),
                                        bench::fixed(r.output_ms, 1),
                                        bench::fixed(r.check_ms, 1),
                                        bench::fixed(r.read_ms, 1),
                                        bench::fixed(r.check_ms / r.read_ms, 2),
                                        bench::fixed(r.core_ms, 1),
                                        bench::fixed(r.fresh_core_ms, 1),
                                        signed_fixed(r.ms - r.check_ms - r.fresh_core_ms, 1),
                                        bench::fixed(r.load_ms, 1),
                                        bench::fixed(r.aligned_load_ms, 1),
                                        bench::fixed(r.core_ms / r.load_ms, 2)};
        for (double w : r.path_ms) row.push_back(bench::fixed(w, 1));
        parts.rows.push_back(row);
    }
    parts.notes = {
        "fresh output: an entry point through the stand-in host that creates the output as the call does, "
        "asks for huge pages on it as the call does and writes one element of every 4 KiB page; "
        "check of I: the call's test that every value of I names a kernel, alone, over the whole map; plain read of I: one "
        "pass that sums every value of I in 4 vectors, the widest this machine runs; core: as above; core "
        "into a fresh output: the core into a block fresh from calloc, huge pages asked for, whose "
        "first writes fault its pages in; rest: ms less the check and the core into a fresh output.",
        "load floor: as in the table above; aligned load floor: the same loads with each tap's row "
        "rounded down to a whole vector, so that none crosses a cache line (what the crossings cost); "
        "core x load floor: the core over the load floor.",
        "core, PATH: the core by that path, forced, into an output already in memory, the paths timed "
        "in turn; each gives the call's bits.  Weights dealt out: those of a block of pixels under "
        "several kernels dealt into a vector per tap; by permutes: picked per lane from a tap-major "
        "copy of the kernels (where a block's kernels lie in few tiles of it; else dealt out).",
    };
    parts.print();

    bench_kernel_bank_smooth_dispatch(o, command);
}

// The size series: square images of 256^2 to 4096^2 pixels (32^2 to 64^2 with
// --smoke), doubling the side, K = 16 kernels of 5 x 5 under constant
// squares of a side of 1/8 of the image and of 11 x 11 drawn per pixel;
// the call beside both floors and SciPy, checked against the literal loop
// (run once, untimed).
void bench_kernel_bank_smooth_growth(const bench::Options &o)
{
    const std::string command = o.plugin.empty() ? "kernel_bank_smooth" : o.plugin;
    const standin::Plugin plugin = standin::load(command);
    const int K = 16, low = o.smoke ? 32 : 256, high = o.smoke ? 64 : 4096;
    const Case cases[] = {{"5x5 regions", "constant squares", 5, true},
                          {"11x11 random", "drawn per pixel", 11, false}};
    const standin::Plugin floor_entry{"memory floor", memory_floor};
    const ArithmeticFloor arithmetic = find_arithmetic_floor(o);

    struct Row {
        const Case *c;
        int side;
        double ms, memory_ms, arithmetic_ms, peer_ms = -1, peer_diff = -1;
        OpenCvResult opencv = {};
    };
    std::vector<Row> rows;
    std::string why = o.peer ? "" : "SciPy and OpenCV peers not run";
    std::vector<std::string> peer_notes;
    for (int side = low; side <= high; side *= 2) {
        const int m = side, n = side, block = side / 8;
        bench::Rng rng{(uint64_t)side};
        std::vector<double> A((size_t)m * n), regions(A.size()), random(A.size());
        for (double &v : A) v = rng.unit();
        std::vector<double> square_kernel(64);
        for (double &k : square_kernel) k = 1 + (double)(rng.next() % K);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < m; j++) {
                regions[j + (size_t)m * i] = square_kernel[j / block + 8 * (i / block)] + 0.25;
                random[j + (size_t)m * i] = 1 + (double)(rng.next() % K) + 0.5 * rng.unit();
            }
        standin::Array image = standin::doubles((size_t)m, (size_t)n, A);
        bench::ScratchDir dir;
        std::vector<std::string> peer_args = {"kernel_bank_smooth",
                                              dir.path,
                                              "1",
                                              std::to_string(m),
                                              std::to_string(n),
                                              std::to_string(K)};
        if (o.peer) {
            bench::write_file(dir.file("A"), A.data(), A.size() * sizeof(double));
            bench::write_file(dir.file("regions"), regions.data(), regions.size() * sizeof(double));
            bench::write_file(dir.file("random"), random.data(), random.size() * sizeof(double));
        }
        const size_t first = rows.size();
        for (const Case &c : cases) {
            if (!bench::selected(o, c.name)) continue;
            const int e = c.size, f = c.size;
            const std::vector<double> bank = random_bank(rng, e, f, K);
            standin::Array bank_array = standin::doubles({(size_t)e, (size_t)f, (size_t)K}, bank);
            standin::Array map =
                standin::doubles((size_t)m, (size_t)n, c.regions ? regions : random);

            standin::Outcome call;
            const double ms = bench::time_call(plugin, 1, {image.get(), bank_array.get(), map.get()},
                                               o.reps, c.name, call);
            const std::vector<double> ours = standin::values(call.outputs[0].get());
            double *want = literal_fresh(A.data(), m, n, bank.data(), e, f, mxGetPr(map.get()));
            const bool same = std::memcmp(want, ours.data(), ours.size() * sizeof(double)) == 0;
            std::free(want);
            if (!same) {
                std::fprintf(stderr,
                             "%s, %d x %d: kernel_bank_smooth differs from the defined steps\n",
                             c.name.c_str(), m, n);
                std::exit(1);
            }
            standin::Outcome floor;
            const double memory_ms =
                bench::time_call(floor_entry, 1, {image.get(), bank_array.get(), map.get()}, o.reps,
                                 c.name, floor);
            const double interior = (double)(m - e + 1) * (n - f + 1) * e * f;
            rows.push_back({&c, side, ms, memory_ms, arithmetic.ms(o.reps, interior)});
            if (o.peer) {
                const std::string k = std::to_string(rows.size() - 1 - first);
                bench::write_file(dir.file("bank" + k), bank.data(), bank.size() * sizeof(double));
                bench::write_file(dir.file("ours" + k), ours.data(), ours.size() * sizeof(double));
                peer_args.push_back(k + ":" + std::to_string(e) + ":" +
                                    (c.regions ? "regions" : "random"));
            }
        }
        // One peer process per size, after ours.
        if (o.peer && rows.size() > first) {
            for (const std::string &line : bench::run_peer(o, peer_args, &why)) {
                unsigned k = 0;
                double ms = 0, diff = 0;
                if (std::sscanf(line.c_str(), "%u %lf %lf", &k, &ms, &diff) == 3 &&
                    first + k < rows.size()) {
                    rows[first + k].peer_ms = ms;
                    rows[first + k].peer_diff = diff;
                } else {
                    read_other_peers(line, rows, first, peer_notes);
                }
            }
        }
    }

    bench::Table t;
    t.key = command + MEX_SUFFIX + " growth";
    t.title = command + MEX_SUFFIX + ": size series, K = " + std::to_string(K) +
              " kernels, time per pixel";
    t.header = {"case",
                "index map",
                "pixels",
                "ms",
                "ns/pixel",
                "memory floor ms",
                "memory floor ns/pixel",
                "arith. floor ms",
                "arith. floor ns/pixel",
                "SciPy ms",
                "SciPy ns/pixel",
                "SciPy max rel. diff"};
    t.header.insert(t.header.end(),
                    {"OpenCV 1 thread ms", "OpenCV 1 thread ns/pixel", "OpenCV all threads ms",
                     "OpenCV all threads ns/pixel", "OpenCV max rel. diff"});
    for (const Row &r : rows) {
        const double pixels = (double)r.side * r.side, per = 1e6 / pixels;
        char diff[32] = "-";
        if (r.peer_diff >= 0) std::snprintf(diff, sizeof diff, "%.1e", r.peer_diff);
        t.rows.push_back({r.c->name, r.c->map, bench::grouped((unsigned long long)pixels),
                          bench::fixed(r.ms, 4), bench::fixed(r.ms * per, 3),
                          bench::fixed(r.memory_ms, 4), bench::fixed(r.memory_ms * per, 3),
                          bench::fixed(r.arithmetic_ms, 4), bench::fixed(r.arithmetic_ms * per, 3),
                          bench::fixed(r.peer_ms, 4),
                          r.peer_ms > 0 ? bench::fixed(r.peer_ms * per, 3) : "-", diff});
        const std::vector<std::string> cv = opencv_cells(r.opencv, 4, per, 3);
        t.rows.back().insert(t.rows.back().end(), cv.begin(), cv.end());
    }
    t.notes = {
        "pixels: m*n of a square image; ns/pixel: time over pixels, constant down a case's rows where time grows linearly.",
        "memory floor and arith. floor: the two floors of the first table, at each size (the arithmetic "
        "floor in its fastest shape here, " +
            arithmetic.name() + ", " + bench::fixed(arithmetic.taps_per_ns, 1) +
            " taps per ns); SciPy: one run.",
        "OpenCV: as in the first table, on 1 thread and on " + opencv_threads(rows) +
            "; one run of each.",
    };
    t.notes.insert(t.notes.end(), peer_notes.begin(), peer_notes.end());
    if (!why.empty()) t.notes.push_back(why);
    t.print();
}
