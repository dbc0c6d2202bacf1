// kernel_bank_smooth on a large image through the stand-in host, beside the
// defined steps as a plain in-process loop (same arithmetic, so the same
// bits) and SciPy's ndimage.correlate per kernel with a ones-mask
// normalisation, the way one would do it without the command; and two floors
// measured in the same run: memory (a fresh output through the stand-in
// host, one pass over A, I and B) and arithmetic (the machine's peak for one
// load, one multiply and one add per interior tap at the call's width).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Independent chains of the arithmetic floor, enough to hide the latency of
// the add (measured at the peak of one multiply and one add a cycle in the
// 32-bit tree too, where the compiler runs the chains one after another).
enum { kFloorChains = 8 };
// Vectors of the buffer that the floor loads from, again and again: a few
// KiB, always in the first-level cache; a multiple of the chains.
enum { kFloorVectors = 48 };

typedef double FloorV2 __attribute__((vector_size(16)));
typedef double FloorV4 __attribute__((vector_size(32)));

// rounds passes over the buffer at x, L doubles a vector: per vector one
// load, one multiply by the weight w held in a register and one add into
// one of kFloorChains accumulators; returns their sum, to be kept.
template <typename V, int L>
static inline __attribute__((always_inline)) double floor_rounds(const double *x, long long rounds,
                                                                 double weight)
{
    V acc[kFloorChains], w;
    for (int l = 0; l < L; l++) w[l] = weight;
    for (int u = 0; u < kFloorChains; u++) acc[u] = w - w;
    for (long long r = 0; r < rounds; r++) {
        const double *p = x;
        __asm__ volatile("" : "+r"(p));   // loaded afresh in every round
        for (int k = 0; k < kFloorVectors; k += kFloorChains)
            for (int u = 0; u < kFloorChains; u++) {
                V v;
                std::memcpy(&v, p + (size_t)(k + u) * L, sizeof v);
                acc[u] += v * w;
            }
    }
    double sum = 0.0;
    for (int u = 0; u < kFloorChains; u++)
        for (int l = 0; l < L; l++) sum += acc[u][l];
    return sum;
}

double floor_rounds2(const double *x, long long rounds, double w)
{
    return floor_rounds<FloorV2, 2>(x, rounds, w);
}

__attribute__((target("avx2"))) double floor_rounds4(const double *x, long long rounds, double w)
{
    return floor_rounds<FloorV4, 4>(x, rounds, w);
}

// Fastest time of the arithmetic floor for taps interior taps in vectors of
// lanes (2 or 4) doubles.
double arithmetic_floor_ms(int reps, double taps, int lanes)
{
    alignas(64) double x[kFloorVectors * 4];
    for (int k = 0; k < kFloorVectors * 4; k++) x[k] = 0.5 + k / 1024.0;
    const long long rounds = (long long)(taps / lanes / kFloorVectors + 1);
    double sum = 0.0;
    const double ms = bench::fastest_ms(reps, [&] {
        sum += lanes == 4 ? floor_rounds4(x, rounds, 0.75) : floor_rounds2(x, rounds, 0.75);
    });
    bench::keep((unsigned long long)sum);
    return ms;
}

struct Case {
    std::string name, map;
    int size;   // e = f
    bool regions;
};

}   // namespace

// The command's core, compiled into this program from its source, to time the
// arithmetic apart from the host's work (checks, a new output array).
void SmoothWithKernels(const double *A, int m, int n, const double *bank, int e, int f,
                       const double *I, double *B);
int VectorLanes();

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

    struct Row {
        const Case *c;
        double ms, literal_ms, taps;
        double core_ms, literal_core_ms;   // into an output already in memory
        double memory_ms, arithmetic_ms;   // the floors
        double peer_ms = -1, peer_diff = -1;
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

        // Only the call is timed; its output is kept for the check below.
        standin::Outcome call;
        const double ms =
            bench::time_call(plugin, 1, {image.get(), bank_array.get(), map}, o.reps, c.name, call);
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
        std::free(want);

        std::vector<double> out((size_t)m * n, 1.0);
        const double core_ms = bench::fastest_ms(o.reps, [&] {
            SmoothWithKernels(A.data(), m, n, bank.data(), e, f, I, out.data());
        });
        const double literal_core_ms = bench::fastest_ms(o.reps, [&] {
            smoothing_reference_into(A.data(), m, n, bank.data(), e, f, I, out.data());
        });

        const standin::Plugin floor_entry{"memory floor", memory_floor};
        standin::Outcome floor;
        const double memory_ms =
            bench::time_call(floor_entry, 1, {image.get(), bank_array.get(), map}, o.reps, c.name,
                             floor);
        const double interior = (double)(m - e + 1) * (n - f + 1) * e * f;
        const double arithmetic_ms = arithmetic_floor_ms(o.reps, interior, VectorLanes());

        rows.push_back({&c, ms, literal_ms, (double)m * n * e * f, core_ms, literal_core_ms,
                        memory_ms, arithmetic_ms});
        if (o.peer) {
            const std::string k = std::to_string(rows.size() - 1);
            bench::write_file(dir.file("bank" + k), bank.data(), bank.size() * sizeof(double));
            bench::write_file(dir.file("ours" + k), ours.data(), ours.size() * sizeof(double));
            peer_args.push_back(k + ":" + std::to_string(e) + ":" +
                                (c.regions ? "regions" : "random"));
        }
    }

    std::string why;
    std::vector<std::string> peer =
        o.peer ? bench::run_peer(o, peer_args, &why) : std::vector<std::string>{};
    if (!o.peer) why = "SciPy peer not run";
    for (const std::string &line : peer) {
        // "<k> <ms> <largest relative difference>"
        unsigned k = 0;
        double ms = 0, diff = 0;
        if (std::sscanf(line.c_str(), "%u %lf %lf", &k, &ms, &diff) == 3 && k < rows.size()) {
            rows[k].peer_ms = ms;
            rows[k].peer_diff = diff;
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
                "taps",
                "ms",
                "ns/tap",
                "memory floor ms",
                "x memory floor",
                "arith. floor ms",
                "beyond memory / arith.",
                "literal ms",
                "literal ns/tap",
                "x literal",
                "core ms",
                "core x literal",
                "SciPy ms",
                "SciPy / ours",
                "SciPy max rel. diff"};
    for (const Row &r : rows) {
        char diff[32] = "-";
        if (r.peer_diff >= 0) std::snprintf(diff, sizeof diff, "%.1e", r.peer_diff);
        t.rows.push_back({r.c->name, r.c->map, bench::grouped((unsigned long long)r.taps),
                          bench::fixed(r.ms, 1), bench::fixed(r.ms * 1e6 / r.taps, 3),
                          bench::fixed(r.memory_ms, 1), bench::fixed(r.ms / r.memory_ms, 2),
                          bench::fixed(r.arithmetic_ms, 1),
                          signed_fixed((r.ms - r.memory_ms) / r.arithmetic_ms, 2),
                          bench::fixed(r.literal_ms, 1),
                          bench::fixed(r.literal_ms * 1e6 / r.taps, 3),
                          bench::fixed(r.literal_ms / r.ms, 2), bench::fixed(r.core_ms, 1),
                          bench::fixed(r.literal_core_ms / r.core_ms, 2), bench::fixed(r.peer_ms, 1),
                          r.peer_ms > 0 ? bench::fixed(r.peer_ms / r.ms, 1) : "-", diff});
    }
    t.notes = {
        "ms: one kernel_bank_smooth call through the stand-in host (checks and the new output array included).",
        "memory floor: a fresh output array made through the stand-in host as the call makes it, then "
        "one pass that reads every element of A and I and writes every element of it; x memory floor: "
        "ms over it.",
        "arith. floor: the interior taps ((m-e+1)*(n-f+1)*e*f), each one load from the first-level cache, "
        "one multiply by a weight in a register and one add, in vectors of " +
            std::to_string(VectorLanes()) + " lanes and " + std::to_string(kFloorChains) +
            " independent chains: this machine's peak for that arithmetic.  beyond memory / arith.: "
            "(ms - memory floor) over it.",
        "literal: the plain reference the tests use (every tap tested, both sums in tap order, fresh zeroed output); "
        "its result equals the call's bit for bit.",
        "core: the command's core alone (its source compiled in here) into an output already in memory, "
        "beside the literal loop into the same: the arithmetic without the host's part.  Its interior "
        "pixels go in vectors of " +
            std::to_string(VectorLanes()) + " lanes on this machine.",
        "taps: m*n*e*f.  SciPy: ndimage.correlate of the image and of a ones mask with each of the K kernels "
        "(mode constant), then per pixel the quotient under its own kernel; checked against ours with a "
        "relative tolerance, since the order of sums differs; one run, not the fastest of several.",
    };
    if (!why.empty()) t.notes.push_back(why);
    t.print();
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

    struct Row {
        const Case *c;
        int side;
        double ms, memory_ms, arithmetic_ms, peer_ms = -1, peer_diff = -1;
    };
    std::vector<Row> rows;
    std::string why = o.peer ? "" : "SciPy peer not run";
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
            rows.push_back({&c, side, ms, memory_ms,
                            arithmetic_floor_ms(o.reps, interior, VectorLanes())});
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
    }
    t.notes = {
        "pixels: m*n of a square image; ns/pixel: time over pixels, constant down a case's rows where time grows linearly.",
        "memory floor and arith. floor: the two floors of the table above, at each size; SciPy: one run.",
    };
    if (!why.empty()) t.notes.push_back(why);
    t.print();
}
