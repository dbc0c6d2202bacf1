// island_labels on the kinds of graph people label (random, grids, paths,
// meshes, pixel regions, banded matrices) and on graphs that test its choice
// of path, through the stand-in host, beside three floors measured in the
// same run (one pass that reads every row index and gathers the label at it;
// the same after a fresh label row made through the host and written once;
// every column visited once in a random order of the vertices), the defined
// traversal as a plain in-process loop, and SciPy's connected_components and
// igraph's on the same graphs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench.hpp"
#include "client.hpp"
// The command's own dispatch and scan (compiled in here), to tell which path
// a call takes.
#include "island_labels.hpp"
#include "island_labels_reference.hpp"

namespace {

// A square sparse pattern in compressed sparse columns, rows ascending
// within each column, no duplicates.
struct Graph {
    std::string name, what;
    size_t n = 0;
    std::vector<size_t> jc, ir;
    size_t entries() const { return jc.back(); }
};

// Columns from per-column row lists, sorted and without duplicates.
void compress(Graph &g, std::vector<size_t> &count, std::vector<size_t> &rows)
{
    // count[v] = entries of column v so far; rows laid out by column starts.
    std::vector<size_t> jc(g.n + 1, 0);
    for (size_t v = 0; v < g.n; v++) jc[v + 1] = jc[v] + count[v];
    g.jc.assign(g.n + 1, 0);
    g.ir.clear();
    g.ir.reserve(rows.size());
    for (size_t v = 0; v < g.n; v++) {
        size_t *b = rows.data() + jc[v], *e = rows.data() + jc[v + 1];
        std::sort(b, e);
        for (size_t *p = b; p < e; p++)
            if (p == b || *p != p[-1]) g.ir.push_back(*p);
        g.jc[v + 1] = g.ir.size();
    }
    if (g.ir.empty()) g.ir.push_back(0);   // the host keeps room for one entry
}

// Random symmetric graph: `edges` vertex pairs drawn uniformly, both
// directions stored.
Graph random_symmetric(size_t n, size_t edges, uint64_t seed)
{
    Graph g;
    g.n = n;
    char b[128];
    std::snprintf(b, sizeof b, "random symmetric, %s pairs", bench::grouped(edges).c_str());
    g.what = b;
    std::vector<uint32_t> eu(edges), ev(edges);
    std::vector<size_t> count(n, 0);
    bench::Rng r{seed};
    for (size_t k = 0; k < edges; k++) {
        eu[k] = (uint32_t)r.below(n);
        ev[k] = (uint32_t)r.below(n);
        count[ev[k]]++;
        if (eu[k] != ev[k]) count[eu[k]]++;
    }
    std::vector<size_t> fill(n + 1, 0), rows;
    for (size_t v = 0; v < n; v++) fill[v + 1] = fill[v] + count[v];
    rows.resize(fill[n]);
    for (size_t k = 0; k < edges; k++) {
        rows[fill[ev[k]]++] = eu[k];
        if (eu[k] != ev[k]) rows[fill[eu[k]]++] = ev[k];
    }
    compress(g, count, rows);
    return g;
}

// side-by-side grid of vertices r + side * c, each edge to a neighbour kept
// with probability 9/10, both directions stored.
Graph grid(size_t side, uint64_t seed)
{
    Graph g;
    g.n = side * side;
    char b[128];
    std::snprintf(b, sizeof b, "%zu x %zu grid, 10%% of edges removed", side, side);
    g.what = b;
    // down[v]: edge v - v+1 (same column), right[v]: edge v - v+side.
    std::vector<uint8_t> down(g.n, 0), right(g.n, 0);
    bench::Rng r{seed};
    for (size_t c = 0; c < side; c++)
        for (size_t q = 0; q < side; q++) {
            size_t v = q + side * c;
            if (q + 1 < side) down[v] = r.below(10) != 0;
            if (c + 1 < side) right[v] = r.below(10) != 0;
        }
    g.jc.assign(g.n + 1, 0);
    for (size_t c = 0; c < side; c++)
        for (size_t q = 0; q < side; q++) {
            size_t v = q + side * c;
            if (c > 0 && right[v - side]) g.ir.push_back(v - side);
            if (q > 0 && down[v - 1]) g.ir.push_back(v - 1);
            if (down[v]) g.ir.push_back(v + 1);
            if (right[v]) g.ir.push_back(v + side);
            g.jc[v + 1] = g.ir.size();
        }
    return g;
}

Graph path(size_t n)
{
    Graph g;
    g.n = n;
    g.what = "path";
    g.jc.assign(n + 1, 0);
    g.ir.reserve(2 * n);
    for (size_t v = 0; v < n; v++) {
        if (v > 0) g.ir.push_back(v - 1);
        if (v + 1 < n) g.ir.push_back(v + 1);
        g.jc[v + 1] = g.ir.size();
    }
    return g;
}

Graph isolated(size_t n)
{
    Graph g;
    g.n = n;
    g.what = "isolated vertices";
    g.jc.assign(n + 1, 0);
    g.ir.push_back(0);
    return g;
}

// The vertices in a fixed random order (Fisher-Yates, seeded).
std::vector<uint32_t> shuffled(size_t n, uint64_t seed)
{
    std::vector<uint32_t> order(n);
    for (size_t v = 0; v < n; v++) order[v] = (uint32_t)v;
    bench::Rng r{seed};
    for (size_t k = n; k > 1; k--) std::swap(order[k - 1], order[r.below(k)]);
    return order;
}

// Symmetric graph from vertex pairs, both directions stored (once for a
// pair of a vertex with itself).
Graph from_pairs(size_t n, const std::vector<std::pair<uint32_t, uint32_t>> &pairs)
{
    Graph g;
    g.n = n;
    std::vector<size_t> count(n, 0), fill(n + 1, 0), rows;
    for (auto &e : pairs) {
        count[e.second]++;
        if (e.first != e.second) count[e.first]++;
    }
    for (size_t v = 0; v < n; v++) fill[v + 1] = fill[v] + count[v];
    rows.resize(fill[n]);
    for (auto &e : pairs) {
        rows[fill[e.second]++] = e.first;
        if (e.first != e.second) rows[fill[e.first]++] = e.second;
    }
    compress(g, count, rows);
    return g;
}

// The pairs of a graph's entries above the diagonal and on it.
std::vector<std::pair<uint32_t, uint32_t>> pairs_of(const Graph &g)
{
    std::vector<std::pair<uint32_t, uint32_t>> e;
    for (size_t v = 0; v < g.n; v++)
        for (size_t p = g.jc[v]; p < g.jc[v + 1]; p++)
            if (g.ir[p] <= v) e.push_back({(uint32_t)g.ir[p], (uint32_t)v});
    return e;
}

// side^3 mesh of vertices x + side * (y + side * z), each joined to its six
// neighbours and to itself (the 7-point stencil), rows in order.
Graph mesh(size_t side)
{
    Graph g;
    g.n = side * side * side;
    char b[128];
    std::snprintf(b, sizeof b, "%zu^3 mesh, 7-point", side);
    g.what = b;
    const size_t plane = side * side;
    g.jc.assign(g.n + 1, 0);
    g.ir.reserve(7 * g.n);
    for (size_t z = 0; z < side; z++)
        for (size_t y = 0; y < side; y++)
            for (size_t x = 0; x < side; x++) {
                const size_t v = x + side * (y + side * z);
                if (z > 0) g.ir.push_back(v - plane);
                if (y > 0) g.ir.push_back(v - side);
                if (x > 0) g.ir.push_back(v - 1);
                g.ir.push_back(v);
                if (x + 1 < side) g.ir.push_back(v + 1);
                if (y + 1 < side) g.ir.push_back(v + side);
                if (z + 1 < side) g.ir.push_back(v + plane);
                g.jc[v + 1] = g.ir.size();
            }
    return g;
}

// The same graph with its vertices renumbered by a random permutation.
Graph renumbered(const Graph &h, uint64_t seed)
{
    std::vector<uint32_t> to = shuffled(h.n, seed);
    std::vector<std::pair<uint32_t, uint32_t>> e = pairs_of(h);
    for (auto &p : e) p = {to[p.first], to[p.second]};
    Graph g = from_pairs(h.n, e);
    g.what = h.what + ", renumbered at random";
    return g;
}

// The regions of a two-valued side-by-side image (pixel r + side * c): discs
// of radius 5 to 40 on a background, each pixel joined to those of its 8
// neighbours that have its own value.
Graph regions(size_t side, uint64_t seed)
{
    std::vector<uint8_t> image(side * side, 0);
    bench::Rng r{seed};
    const size_t discs = side * side / 5000;
    for (size_t k = 0; k < discs; k++) {
        const long cr = (long)r.below(side), cc = (long)r.below(side), rad = 5 + (long)r.below(36);
        for (long c = std::max(0L, cc - rad); c <= std::min((long)side - 1, cc + rad); c++)
            for (long q = std::max(0L, cr - rad); q <= std::min((long)side - 1, cr + rad); q++)
                if ((q - cr) * (q - cr) + (c - cc) * (c - cc) <= rad * rad) image[q + side * c] = 1;
    }
    Graph g;
    g.n = side * side;
    char b[128];
    std::snprintf(b, sizeof b, "%zu x %zu image of two values, 8-connected regions", side, side);
    g.what = b;
    g.jc.assign(g.n + 1, 0);
    g.ir.reserve(8 * g.n);
    for (size_t c = 0; c < side; c++)
        for (size_t q = 0; q < side; q++) {
            const size_t v = q + side * c;
            for (long dc = -1; dc <= 1; dc++)
                for (long dq = -1; dq <= 1; dq++) {
                    const long nc = (long)c + dc, nq = (long)q + dq;
                    if ((dc || dq) && nc >= 0 && nq >= 0 && nc < (long)side && nq < (long)side &&
                        image[nq + side * nc] == image[v])
                        g.ir.push_back(nq + side * nc);
                }
            g.jc[v + 1] = g.ir.size();
        }
    return g;
}

// Banded: every row within `half` of the column, the diagonal included.
Graph banded(size_t n, size_t half)
{
    Graph g;
    g.n = n;
    char b[128];
    std::snprintf(b, sizeof b, "banded, half-bandwidth %zu", half);
    g.what = b;
    g.jc.assign(n + 1, 0);
    g.ir.reserve((2 * half + 1) * n);
    for (size_t v = 0; v < n; v++) {
        for (size_t u = v >= half ? v - half : 0; u <= v + half && u < n; u++) g.ir.push_back(u);
        g.jc[v + 1] = g.ir.size();
    }
    return g;
}

// The grid of grid(side, seed) with one random edge more per `per` vertices.
Graph grid_with_random_edges(size_t side, uint64_t seed, size_t per)
{
    Graph h = grid(side, seed);
    std::vector<std::pair<uint32_t, uint32_t>> e = pairs_of(h);
    bench::Rng r{seed + 1};
    for (size_t k = 0; k < h.n / per; k++)
        e.push_back({(uint32_t)r.below(h.n), (uint32_t)r.below(h.n)});
    Graph g = from_pairs(h.n, e);
    char b[160];
    std::snprintf(b, sizeof b, "%s, and a random edge per %zu vertices", h.what.c_str(), per);
    g.what = b;
    return g;
}

// The grid of grid(side, seed) with one entry more, in its last column, whose
// mirror is missing: the row of the smallest vertex of that column's
// component (so that no mixed labelling follows).
Graph grid_one_mirror_missing(size_t side, uint64_t seed)
{
    Graph g = grid(side, seed);
    const std::vector<uint32_t> labels = reference(g.n, g.jc, g.ir).labels;
    const size_t last = g.n - 1;
    size_t u = 0;
    while (labels[u] != labels[last]) u++;
    auto at = std::lower_bound(g.ir.begin() + g.jc[last], g.ir.begin() + g.jc[last + 1], u);
    if (u != last && (at == g.ir.begin() + g.jc[last + 1] || *at != u)) {
        g.ir.insert(at, u);
        g.jc[last + 1]++;
    }
    g.what += ", one entry in the last column without its mirror";
    return g;
}

// The floor: read every row index once, in storage order, and gather the
// label at it.
uint64_t gather(const Graph &g, const uint32_t *labels)
{
    uint64_t s = 0;
    const size_t m = g.entries();
    const size_t *ir = g.ir.data();
    for (size_t p = 0; p < m; p++) s += labels[ir[p]];
    return s;
}

// How many vertices ahead along the order the visit floor fetches a column
// start (the rows half as far ahead, the labels at them a quarter as far):
// the command's own distances, no other measured faster here.
enum { kVisitAhead = 16 };

// The visit floor: every column once, in the order given (a permutation of
// the vertices, standing for a traversal's queue), reading its column starts,
// its rows and the labels at them, with each of those fetched ahead along the
// order while earlier columns are read.
uint64_t visit(const Graph &g, const uint32_t *order, const uint32_t *labels)
{
    uint64_t s = 0;
    const size_t n = g.n, ahead = kVisitAhead;
    const size_t *jc = g.jc.data(), *ir = g.ir.data();
    for (size_t k = 0; k < n; k++) {
        if (k + ahead < n) __builtin_prefetch(&jc[order[k + ahead]]);
        if (k + ahead / 2 < n) __builtin_prefetch(&ir[jc[order[k + ahead / 2]]]);
        if (k + ahead / 4 < n) {
            const uint32_t w = order[k + ahead / 4];
            for (size_t p = jc[w]; p < jc[w + 1]; p++) __builtin_prefetch(&labels[ir[p]]);
        }
        const uint32_t v = order[k];
        for (size_t p = jc[v]; p < jc[v + 1]; p++) s += labels[ir[p]];
    }
    return s;
}

// The output floor as an entry point, run through the stand-in host as the
// command is: it creates the label row and the count as the command does,
// writes every label once, then makes the gather pass over its input.
void output_floor(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    const mwSize n = mxGetM(prhs[0]);
    const mwIndex *ir = mxGetIr(prhs[0]), *jc = mxGetJc(prhs[0]);
    plhs[0] = mxCreateNumericMatrix(1, n, mxUINT32_CLASS, mxREAL);
    uint32_t *labels = (uint32_t *)mxGetData(plhs[0]);
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    for (mwIndex v = 0; v < n; v++) labels[v] = (uint32_t)v;
    uint64_t s = 0;
    for (mwIndex p = 0; p < jc[n]; p++) s += labels[ir[p]];
    *mxGetPr(plhs[1]) = (double)s;
}

// Which path a call takes on a: the command's own dispatch, then its scan,
// which hands a pattern it does not label over to the traversal.
std::string path_taken(const Graph &g, const mxArray *a)
{
    if (g.jc[g.n] == 0 || !PrefersUnion(a)) return "traversal";
    std::vector<uint32_t> labels(g.n), cursor(g.n);
    double count = 0;
    return LabelByUnion(a, labels.data(), &count, cursor.data()) ? "union-find"
                                                                 : "union-find, then traversal";
}

struct Row {
    double ms = -1, floor_ms = -1, output_floor_ms = -1, visit_ms = -1, in_order_ms = -1,
           peer_ms = -1, igraph_build_ms = -1, igraph_ms = -1;
    uint32_t count = 0;
    std::string path, peer_check, igraph_check;
};

// A peer's verdict on a graph: "same" when it says so and its count is ours.
std::string verdict(const char *check, unsigned count, uint32_t ours)
{
    return std::string(check) == "same" && count == ours ? "same" : "DIFFERENT";
}

// Runs the peers on the graphs written for them, unless o says not to, and
// puts their times and verdicts into rows[k]: SciPy's for each line "g<k>
// <ms> <count> same|differ" they print, igraph's for each "igraph g<k>
// <build ms> <ms> <count> same|differ"; returns the table's notes of what
// did not run (a peer's own "note <text>" lines, or why none ran).
template <class R> std::vector<std::string> run_peer_into(const bench::Options &o,
                                                          const std::vector<std::string> &args,
                                                          std::vector<R> &rows)
{
    if (!o.peer) return {"SciPy and igraph peers not run"};
    std::string why;
    std::vector<std::string> notes;
    for (const std::string &line : bench::run_peer(o, args, &why)) {
        unsigned k = 0, count = 0;
        double ms = 0, build_ms = 0;
        char check[16] = "";
        if (std::sscanf(line.c_str(), "g%u %lf %u %15s", &k, &ms, &count, check) == 4 &&
            k < rows.size()) {
            rows[k].peer_ms = ms;
            rows[k].peer_check = verdict(check, count, rows[k].count);
        } else if (std::sscanf(line.c_str(), "igraph g%u %lf %lf %u %15s", &k, &build_ms, &ms,
                               &count, check) == 5 &&
                   k < rows.size()) {
            rows[k].igraph_build_ms = build_ms;
            rows[k].igraph_ms = ms;
            rows[k].igraph_check = verdict(check, count, rows[k].count);
        } else if (line.rfind("note ", 0) == 0) {
            notes.push_back(line.substr(5));
        }
    }
    if (!why.empty()) notes.push_back(why);
    return notes;
}

}   // namespace

void bench_island_labels(const bench::Options &o)
{
    const std::string command = o.plugin.empty() ? "island_labels" : o.plugin;
    const standin::Plugin plugin = standin::load(command);
    // The cases: name, then a maker; --smoke shrinks every one.
    const bool s = o.smoke;
    struct Case {
        const char *name;
        std::function<Graph()> make;
    };
    const Case cases[] = {
        {"(a) random", [&] { return random_symmetric(s ? 2000 : 2000000, s ? 4000 : 4000000, 1); }},
        {"(b) grid", [&] { return grid(s ? 40 : 2000, 2); }},
        {"(c) path", [&] { return path(s ? 10000 : 10000000); }},
        {"(c') path", [&] { return path(s ? 1000 : 1000000); }},
        {"(d) isolated", [&] { return isolated(s ? 1000 : 1000000); }},
        {"(d') isolated", [&] { return isolated(s ? 100 : 100000); }},
        {"(e) mesh", [&] { return mesh(s ? 12 : 160); }},
        {"(f) renumbered grid", [&] { return renumbered(grid(s ? 40 : 2000, 2), 3); }},
        {"(g) regions", [&] { return regions(s ? 200 : 2828, 4); }},
        {"(h) banded", [&] { return banded(s ? 1000 : 2000000, 4); }},
        {"(i) grid, random edges", [&] { return grid_with_random_edges(s ? 40 : 2000, 2, 10); }},
        {"(j) grid, a mirror missing", [&] { return grid_one_mirror_missing(s ? 40 : 2000, 2); }},
    };
    std::vector<Graph> graphs;
    for (const Case &c : cases) {
        if (!bench::selected(o, c.name)) continue;
        graphs.push_back(c.make());
        graphs.back().name = c.name;
    }

    bench::ScratchDir dir;
    std::vector<Row> rows(graphs.size());
    std::vector<std::string> peer_args = {"island_labels", dir.path, std::to_string(o.reps)};
    for (size_t k = 0; k < graphs.size(); k++) {
        const Graph &g = graphs[k];
        Row &row = rows[k];
        standin::Array a = standin::sparse(g.n, g.n, g.jc, g.ir);

        // Only the call is timed; reading and releasing its outputs is not.
        standin::Outcome out;
        row.ms = bench::time_call(plugin, 2, {a.get()}, o.reps, g.name, out);
        const std::vector<uint32_t> labels = standin::uint32s(out.outputs[0].get());
        row.count = (uint32_t)standin::values(out.outputs[1].get()).at(0);

        // A benchmark of a wrong result measures nothing: check it first.
        // Fresh zero-filled label row and stack every run, as the call gets them.
        std::vector<uint32_t> want;
        uint32_t want_count = 0;
        row.in_order_ms = bench::fastest_ms(o.reps, [&] {
            Labelling r = reference(g.n, g.jc, g.ir);
            want_count = (uint32_t)r.count;
            want.swap(r.labels);
        });
        if (want != labels || want_count != row.count) {
            std::fprintf(stderr, "%s: island_labels differs from the defined traversal\n",
                         g.name.c_str());
            std::exit(1);
        }
        row.path = path_taken(g, a.get());
        row.floor_ms = bench::fastest_ms(o.reps, [&] { bench::keep(gather(g, labels.data())); });
        const standin::Plugin floor_entry{"output floor", output_floor};
        standin::Outcome floor;
        row.output_floor_ms = bench::time_call(floor_entry, 2, {a.get()}, o.reps, g.name, floor);
        const std::vector<uint32_t> order = shuffled(g.n, 7);
        row.visit_ms =
            bench::fastest_ms(o.reps, [&] { bench::keep(visit(g, order.data(), labels.data())); });

        if (o.peer) {
            // Column starts as int64, row indices as int32, labels as uint32.
            std::vector<int64_t> jc(g.jc.begin(), g.jc.end());
            std::vector<int32_t> ir(g.ir.begin(), g.ir.begin() + g.entries());
            const std::string base = dir.file("g" + std::to_string(k));
            bench::write_file(base + ".jc", jc.data(), jc.size() * sizeof jc[0]);
            bench::write_file(base + ".ir", ir.data(), ir.size() * sizeof ir[0]);
            bench::write_file(base + ".labels", labels.data(), labels.size() * sizeof labels[0]);
            peer_args.push_back("g" + std::to_string(k) + ":" + std::to_string(g.n));
        }
    }

    // The peers: one python process for all graphs, after ours, so that they
    // never share the machine with it.
    const std::vector<std::string> peer_notes = run_peer_into(o, peer_args, rows);

    bench::Table t;
    t.title = command + MEX_SUFFIX +
              ": labelling time against the gather, output and visit floors and SciPy";
    t.header = {"graph",          "what",         "vertices",    "stored entries",
                "components",     "path",         "ms",          "M entries/s",
                "ns/(n+nnz)",     "floor ms",     "x floor",     "output floor ms",
                "x output floor", "visit ms",     "x visit",     "in-order ms",
                "SciPy ms",       "SciPy / ours", "SciPy labels"};
    t.header.insert(t.header.end(),
                    {"igraph build ms", "igraph ms", "igraph / ours", "igraph partition"});
    for (size_t k = 0; k < graphs.size(); k++) {
        const Graph &g = graphs[k];
        const Row &r = rows[k];
        const double m = (double)g.entries();
        t.rows.push_back({g.name, g.what, bench::grouped(g.n), bench::grouped(g.entries()),
                          bench::grouped(r.count), r.path, bench::fixed(r.ms, 2),
                          m > 0 ? bench::fixed(m / (r.ms * 1e3), 0) : "-",
                          bench::fixed(r.ms * 1e6 / ((double)g.n + m), 2),
                          m > 0 ? bench::fixed(r.floor_ms, 2) : "-",
                          m > 0 ? bench::fixed(r.ms / r.floor_ms, 2) : "-",
                          bench::fixed(r.output_floor_ms, 2),
                          bench::fixed(r.ms / r.output_floor_ms, 2), bench::fixed(r.visit_ms, 2),
                          bench::fixed(r.ms / r.visit_ms, 2), bench::fixed(r.in_order_ms, 2),
                          bench::fixed(r.peer_ms, 2),
                          r.peer_ms > 0 ? bench::fixed(r.peer_ms / r.ms, 1) : "-",
                          r.peer_check.empty() ? "-" : r.peer_check});
        t.rows.back().insert(t.rows.back().end(),
                             {bench::fixed(r.igraph_build_ms, 2), bench::fixed(r.igraph_ms, 2),
                              r.igraph_ms > 0 ? bench::fixed(r.igraph_ms / r.ms, 1) : "-",
                              r.igraph_check.empty() ? "-" : r.igraph_check});
    }
    t.notes = {
        "ms: one island_labels call through the stand-in host (outputs created and zero-filled included).",
        "path: union-find in storage order, checked in the same scan (symmetric patterns with rows "
        "ascending, where a sample of the entries finds them near the diagonal), or the traversal.",
        "floor: one pass reading every row index in storage order and gathering the label at it.",
        "output floor: a fresh label row and count made through the stand-in host as the call makes them, "
        "every label written once, then the floor's pass.",
        "visit: every column once in a fixed random order of the vertices, reading its column starts, "
        "its rows and the labels at them, each fetched ahead along the order as the command's queue does.",
        "in-order: the plain reference the tests use: the defined traversal (last pushed first, columns in storage order, one stack), fresh labels and stack.",
        "SciPy: scipy.sparse.csgraph.connected_components(G, directed=False) on the same pattern, "
        "G already a csr_matrix; labels compared with ours minus 1.",
        "igraph build: igraph.Graph(n, edges) once, the edges (each once) from the upper triangle "
        "of G + G.T, made beforehand; igraph: the components call alone on that graph, fastest of "
        "the runs, the build not included: GraphBase.connected_components, igraph's C routine "
        "returning the membership list (Graph.connected_components adds a pure-Python pass over "
        "it, not timed); partition: its components against ours as partitions (both renumbered "
        "by first occurrence, as the numbers may differ) and its count against ours.",
    };
    t.notes.insert(t.notes.end(), peer_notes.begin(), peer_notes.end());
    t.print();
}

namespace {

// One graph of the size series: the call, both floors, SciPy and igraph,
// each the fastest of the runs (igraph's build, once, is not shown).
struct GrowthRow {
    std::string kind;
    size_t n = 0, entries = 0;
    double ms = -1, floor_ms = -1, visit_ms = -1, peer_ms = -1, igraph_build_ms = -1, igraph_ms = -1;
    uint32_t count = 0;
    std::string peer_check, igraph_check;
};

// Times the call on g, checks its labels against the defined traversal (run
// once, untimed) and times both floors.
GrowthRow measure_growth(const standin::Plugin &plugin, const Graph &g, int reps)
{
    GrowthRow row;
    row.n = g.n;
    row.entries = g.entries();
    standin::Array a = standin::sparse(g.n, g.n, g.jc, g.ir);
    standin::Outcome out;
    row.ms = bench::time_call(plugin, 2, {a.get()}, reps, g.what, out);
    const std::vector<uint32_t> labels = standin::uint32s(out.outputs[0].get());
    row.count = (uint32_t)standin::values(out.outputs[1].get()).at(0);
    const Labelling want = reference(g.n, g.jc, g.ir);
    if (want.count != row.count || want.labels != labels) {
        std::fprintf(stderr, "%s: island_labels differs from the defined traversal\n",
                     g.what.c_str());
        std::exit(1);
    }
    row.floor_ms = bench::fastest_ms(reps, [&] { bench::keep(gather(g, labels.data())); });
    const std::vector<uint32_t> order = shuffled(g.n, 7);
    row.visit_ms =
        bench::fastest_ms(reps, [&] { bench::keep(visit(g, order.data(), labels.data())); });
    return row;
}

// Writes g and its labels for the peer, as bench_island_labels does.
void write_for_peer(const bench::ScratchDir &dir, const std::string &name, const Graph &g,
                    const standin::Plugin &plugin)
{
    std::vector<int64_t> jc(g.jc.begin(), g.jc.end());
    std::vector<int32_t> ir(g.ir.begin(), g.ir.begin() + g.entries());
    standin::Array a = standin::sparse(g.n, g.n, g.jc, g.ir);
    standin::Outcome out = standin::call(plugin, 2, {a.get()});
    const std::vector<uint32_t> labels = standin::uint32s(out.outputs[0].get());
    bench::write_file(dir.file(name + ".jc"), jc.data(), jc.size() * sizeof jc[0]);
    bench::write_file(dir.file(name + ".ir"), ir.data(), ir.size() * sizeof ir[0]);
    bench::write_file(dir.file(name + ".labels"), labels.data(), labels.size() * sizeof labels[0]);
}

}   // namespace

// The size series: random symmetric graphs (two pairs a vertex) and grids with
// 10% of their edges removed, from 10^4 to 10^7 vertices in steps of a half
// decade (10^3 to 10^4 with --smoke), beside both floors, SciPy and igraph.
void bench_island_labels_growth(const bench::Options &o)
{
    const std::string command = o.plugin.empty() ? "island_labels" : o.plugin;
    const standin::Plugin plugin = standin::load(command);
    const double low = o.smoke ? 1e3 : 1e4, high = o.smoke ? 1e4 : 1e7;
    struct Kind {
        const char *name;
        std::function<Graph(size_t)> make;
    };
    const Kind kinds[] = {
        {"random", [](size_t n) { return random_symmetric(n, 2 * n, 1); }},
        {"grid", [](size_t n) { return grid((size_t)std::lround(std::sqrt((double)n)), 2); }},
    };

    bench::ScratchDir dir;
    std::vector<GrowthRow> rows;
    std::vector<std::string> peer_args = {"island_labels", dir.path, std::to_string(o.reps)};
    for (const Kind &kind : kinds) {
        if (!bench::selected(o, kind.name)) continue;
        for (double size = low; size <= high * 1.01; size *= std::sqrt(10.0)) {
            const Graph g = kind.make((size_t)std::lround(size));
            rows.push_back(measure_growth(plugin, g, o.reps));
            rows.back().kind = kind.name;
            if (o.peer) {
                const std::string name = "g" + std::to_string(rows.size() - 1);
                write_for_peer(dir, name, g, plugin);
                peer_args.push_back(name + ":" + std::to_string(g.n));
            }
        }
    }

    const std::vector<std::string> peer_notes = run_peer_into(o, peer_args, rows);

    bench::Table t;
    t.key = command + MEX_SUFFIX + " growth";
    t.title = command + MEX_SUFFIX + ": size series, time per vertex and stored entry";
    t.header = {"graph",       "vertices",         "stored entries", "components",
                "ms",          "ns/(n+nnz)",       "floor ms",       "floor ns/(n+nnz)",
                "visit ms",    "visit ns/(n+nnz)", "SciPy ms",       "SciPy ns/(n+nnz)",
                "SciPy labels"};
    t.header.insert(t.header.end(), {"igraph ms", "igraph ns/(n+nnz)", "igraph partition"});
    for (const GrowthRow &r : rows) {
        const double per = 1e6 / ((double)r.n + (double)r.entries);   // ms to ns per element
        t.rows.push_back({r.kind, bench::grouped(r.n), bench::grouped(r.entries),
                          bench::grouped(r.count), bench::fixed(r.ms, 4),
                          bench::fixed(r.ms * per, 2), bench::fixed(r.floor_ms, 4),
                          bench::fixed(r.floor_ms * per, 2), bench::fixed(r.visit_ms, 4),
                          bench::fixed(r.visit_ms * per, 2), bench::fixed(r.peer_ms, 4),
                          r.peer_ms > 0 ? bench::fixed(r.peer_ms * per, 2) : "-",
                          r.peer_check.empty() ? "-" : r.peer_check});
        t.rows.back().insert(t.rows.back().end(),
                             {bench::fixed(r.igraph_ms, 4),
                              r.igraph_ms > 0 ? bench::fixed(r.igraph_ms * per, 2) : "-",
                              r.igraph_check.empty() ? "-" : r.igraph_check});
    }
    t.notes = {
        "random: random symmetric graph with 2n vertex pairs; grid: a square grid with 10% of its edges removed.",
        "ns/(n+nnz): time over vertices plus stored entries; constant down a kind's rows where time grows linearly.",
        "floor and visit: the gather and visit floors of the table above, on the same graph.",
        "SciPy and igraph: as in the table above; igraph ms is its components call alone, its "
        "Graph built beforehand.",
    };
    t.notes.insert(t.notes.end(), peer_notes.begin(), peer_notes.end());
    t.print();
}
