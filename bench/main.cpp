// NAME_bench: runs the benchmark section of the command NAME, which prints
// its own tables; bench/CMakeLists.txt builds one such program per command.
//
//   NAME_bench [--smoke] [--reps N] [--no-peer] [--python PATH] [--filter TEXT] [--plugin NAME]
//                [--baseline NAME] [--growth] [--csv FILE] [SECTION...]
//
// --filter runs only the cases whose name contains TEXT; --plugin NAME loads
// dist/NAME<suffix> in place of the command, to compare two builds of it;
// --baseline NAME times dist/NAME<suffix> too, in turn with the command, in
// the sections that take it (kernel_bank_smooth);
// --growth adds each section's size series (one table, ns per element at
// each size); --csv FILE appends every table's cells to FILE (results_file).
#include "bench.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ftw.h>
#include <unistd.h>

namespace bench {

double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

double time_call(const standin::Plugin &plugin, int nlhs, const std::vector<const mxArray *> &inputs,
                 int reps, const std::string &what, standin::Outcome &last)
{
    std::vector<double> times;
    for (int r = 0; r < reps; r++) {
        last = standin::Outcome();
        auto t0 = std::chrono::steady_clock::now();
        last = standin::call(plugin, nlhs, inputs);
        auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (last.raised()) {
            std::fprintf(stderr, "%s: the call raised %s\n", what.c_str(), last.message().c_str());
            std::exit(1);
        }
    }
    return fastest(times);
}

static volatile unsigned long long sink;
void keep(unsigned long long v) { sink = sink + v; }

// The open results file and what every line of it repeats.
static FILE *results;
static std::string results_prefix;

// The processor's name as the kernel reports it ("model name"), or
// "unknown"; on x86 followed by the widest vector instruction set it runs,
// "AMD EPYC (AVX-512F)" or "AMD EPYC (AVX2)", since the speed figures are
// per kind of processor (nothing is added where it runs neither).
static std::string processor_name()
{
    std::string name = "unknown";
    if (FILE *f = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            const char *colon = std::strchr(line, ':');
            if (std::strncmp(line, "model name", 10) != 0 || !colon) continue;
            std::string v = colon + 1;
            while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.erase(0, 1);
            while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
            if (!v.empty()) name = v;
            break;
        }
        std::fclose(f);
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) name += " (AVX-512F)";
    else if (__builtin_cpu_supports("avx2")) name += " (AVX2)";
#endif
    return name;
}

// One CSV field: quoted when it holds a comma, a quote or a line break.
static std::string csv_field(const std::string &s)
{
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

void results_file(const std::string &path)
{
    results = std::fopen(path.c_str(), "a");
    if (!results) {
        std::perror(path.c_str());
        std::exit(2);
    }
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    const std::string build =
        std::string(MEX_SUFFIX).substr(1) + " " + std::to_string(8 * sizeof(void *)) + "-bit";
    results_prefix = "sparsepix-bench/1," + csv_field(processor_name()) + "," + date + "," +
                     csv_field(build) + ",";
    if (std::ftell(results) == 0)
        std::fprintf(results, "format,processor,date,build,table,row,column,value\n");
    std::fflush(results);
}

// Appends every cell of t to the results file, if one is open.
static void record(const Table &t)
{
    if (!results) return;
    const std::string table = csv_field(t.key.empty() ? t.title : t.key);
    for (size_t r = 0; r < t.rows.size(); r++)
        for (size_t c = 0; c < t.rows[r].size() && c < t.header.size(); c++)
            std::fprintf(results, "%s%s,%zu,%s,%s\n", results_prefix.c_str(), table.c_str(), r + 1,
                         csv_field(t.header[c]).c_str(), csv_field(t.rows[r][c]).c_str());
    std::fflush(results);
}

void Table::print() const
{
    record(*this);
    std::vector<size_t> w(header.size(), 0);
    for (size_t c = 0; c < header.size(); c++) w[c] = header[c].size();
    for (auto &r : rows)
        for (size_t c = 0; c < r.size() && c < w.size(); c++) w[c] = std::max(w[c], r[c].size());
    auto line = [&](const std::vector<std::string> &cells) {
        std::printf("|");
        for (size_t c = 0; c < w.size(); c++) {
            const std::string s = c < cells.size() ? cells[c] : "";
            // Text left, numbers right.
            bool number = !s.empty() && (std::isdigit((unsigned char)s[0]) || s[0] == '-');
            std::printf(number ? " %*s |" : " %-*s |", (int)w[c], s.c_str());
        }
        std::printf("\n");
    };
    std::printf("\n%s\n\n", title.c_str());
    line(header);
    std::printf("|");
    for (size_t c = 0; c < w.size(); c++) std::printf("%s|", std::string(w[c] + 2, '-').c_str());
    std::printf("\n");
    for (auto &r : rows) line(r);
    if (!notes.empty()) std::printf("\n");
    for (auto &n : notes) std::printf("%s\n", n.c_str());
    std::fflush(stdout);
}

std::string fixed(double v, int decimals)
{
    if (v < 0) return "-";
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::string grouped(unsigned long long v)
{
    std::string s = std::to_string(v), out;
    for (size_t k = 0; k < s.size(); k++) {
        if (k && (s.size() - k) % 3 == 0) out += ',';
        out += s[k];
    }
    return out;
}

ScratchDir::ScratchDir()
{
    const char *t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/bench.XXXXXX";
    std::vector<char> b(tmpl.begin(), tmpl.end());
    b.push_back(0);
    if (!mkdtemp(b.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    path = b.data();
}

ScratchDir::~ScratchDir()
{
    nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) { return std::remove(p); }, 8,
        FTW_DEPTH | FTW_PHYS);
}

void write_file(const std::string &path, const void *data, size_t bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, bytes, f) != bytes || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::vector<std::string> run_peer(const Options &o, const std::vector<std::string> &args,
                                  std::string *why)
{
    std::vector<std::string> lines;
    if (!o.peer) {
        *why = "peer not run (--no-peer)";
        return lines;
    }
    std::string cmd = "'" + o.python + "' '" PEER_SCRIPT "'";
    for (auto &a : args) cmd += " '" + a + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) {
        *why = "cannot start " + o.python;
        return lines;
    }
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string s = buf;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    int rc = pclose(p);
    if (rc != 0) {
        *why = "peer failed: " + cmd +
               " (see its message above; SciPy comes with Debian's "
               "python3-scipy)";
        lines.clear();
    }
    return lines;
}

}   // namespace bench

// One declaration per section; BENCH_<command> is defined for the section
// that this program is built with.
// A section's size series, where it has one, runs after its tables.
#ifdef BENCH_island_labels
void bench_island_labels(const bench::Options &);
void bench_island_labels_growth(const bench::Options &);
#endif
#ifdef BENCH_kernel_bank_smooth
void bench_kernel_bank_smooth(const bench::Options &);
void bench_kernel_bank_smooth_growth(const bench::Options &);
#endif

int main(int argc, char **argv)
{
    struct Section {
        const char *name;
        void (*run)(const bench::Options &);
        void (*growth)(const bench::Options &);
    };
    const Section sections[] = {
#ifdef BENCH_island_labels
        {"island_labels", bench_island_labels, bench_island_labels_growth},
#endif
#ifdef BENCH_kernel_bank_smooth
        {"kernel_bank_smooth", bench_kernel_bank_smooth, bench_kernel_bank_smooth_growth},
#endif
        {nullptr, nullptr, nullptr}};

    bench::Options o;
    std::vector<std::string> only;
    for (int k = 1; k < argc; k++) {
        std::string a = argv[k];
        if (a == "--smoke") {
            o.smoke = true;
            o.reps = 1;
            o.peer = false;
        } else if (a == "--reps" && k + 1 < argc) {
            o.reps = std::max(1, std::atoi(argv[++k]));
        } else if (a == "--no-peer") {
            o.peer = false;
        } else if (a == "--plugin" && k + 1 < argc) {
            o.plugin = argv[++k];
        } else if (a == "--baseline" && k + 1 < argc) {
            o.baseline = argv[++k];
        } else if (a == "--filter" && k + 1 < argc) {
            o.filter = argv[++k];
        } else if (a == "--python" && k + 1 < argc) {
            o.python = argv[++k];
        } else if (a == "--growth") {
            o.growth = true;
        } else if (a == "--csv" && k + 1 < argc) {
            o.csv = argv[++k];
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(
                stderr,
                "usage: %s [--smoke] [--reps N] [--no-peer] [--python PATH] [--filter TEXT] [--plugin NAME] [--baseline NAME] [--growth] [--csv FILE] [SECTION...]\n",
                argv[0]);
            return 2;
        } else {
            only.push_back(a);
        }
    }
    if (!o.csv.empty()) bench::results_file(o.csv);
    std::printf("%s, %s build (%zu-bit), %s, fastest of %d run%s\n", sections[0].name, MEX_SUFFIX,
                8 * sizeof(void *), bench::processor_name().c_str(), o.reps, o.reps == 1 ? "" : "s");
    int ran = 0;
    for (const Section *s = sections; s->name; s++) {
        if (!only.empty() && std::find(only.begin(), only.end(), s->name) == only.end()) continue;
        s->run(o);
        if (o.growth && s->growth) s->growth(o);
        ran++;
    }
    if (ran == 0) {
        // Named sections of other programs, or of commands this platform
        // does not build: bench.sh goes on with the other programs.
        std::printf("no such section in this build\n");
        return 3;
    }
    return 0;
}
