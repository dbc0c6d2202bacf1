// plugin_bench: runs the benchmark section of every command built for this
// platform, each printing its own table.
//
//   plugin_bench [--smoke] [--reps N] [--no-peer] [--python PATH] [--filter TEXT] [--plugin NAME]
//                [SECTION...]
//
// --filter runs only the cases whose name contains TEXT; --plugin NAME loads
// dist/NAME<suffix> in place of the command, to compare two builds of it.
#include "bench.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <unistd.h>

namespace bench {

double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

static volatile unsigned long long sink;
void keep(unsigned long long v) { sink = sink + v; }

void Table::print() const
{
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
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/plugin_bench.XXXXXX";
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
    nftw(path.c_str(),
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
        *why = "peer failed: " + cmd + " (see its message above; SciPy comes with Debian's "
               "python3-scipy)";
        lines.clear();
    }
    return lines;
}

}  // namespace bench

// One declaration per section; BENCH_<command> is defined for every section
// that this platform's build compiles.
#ifdef BENCH_island_labels
void bench_island_labels(const bench::Options &);
#endif
#ifdef BENCH_kernel_bank_smooth
void bench_kernel_bank_smooth(const bench::Options &);
#endif

int main(int argc, char **argv)
{
    struct Section {
        const char *name;
        void (*run)(const bench::Options &);
    };
    const Section sections[] = {
#ifdef BENCH_island_labels
        {"island_labels", bench_island_labels},
#endif
#ifdef BENCH_kernel_bank_smooth
        {"kernel_bank_smooth", bench_kernel_bank_smooth},
#endif
        {nullptr, nullptr}};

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
        } else if (a == "--filter" && k + 1 < argc) {
            o.filter = argv[++k];
        } else if (a == "--python" && k + 1 < argc) {
            o.python = argv[++k];
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr,
                         "usage: %s [--smoke] [--reps N] [--no-peer] [--python PATH] [--filter TEXT] [--plugin NAME] [SECTION...]\n",
                         argv[0]);
            return 2;
        } else {
            only.push_back(a);
        }
    }
    std::printf("plugin_bench, %s build (%zu-bit), fastest of %d run%s\n", MEX_SUFFIX,
                8 * sizeof(void *), o.reps, o.reps == 1 ? "" : "s");
    int ran = 0;
    for (const Section *s = sections; s->name; s++) {
        if (!only.empty() && std::find(only.begin(), only.end(), s->name) == only.end()) continue;
        s->run(o);
        ran++;
    }
    if (ran == 0) {
        // Named sections of commands this platform does not build: bench.sh
        // goes on with the other trees.
        std::printf("no such section in this build\n");
        return 3;
    }
    return 0;
}
