// The benchmark harness: options, a clock, a table printer and the peer
// process.  Each command measured here has one section, <command>_bench.cpp,
// defining bench_<command>(const Options &); the build makes a program
// <command>_bench of main.cpp, the section and the command's source for every
// command this platform builds (bench/CMakeLists.txt).  A section loads the real file (standin::load), times
// standin::call beside a plain in-process loop of the same steps, writes its
// inputs to a ScratchDir and hands them to its function in peer.py.
//
// kernel_bank_smooth_bench.cpp:
// a 2,048 x 2,048 image, K = 16 kernels of 5 x 5 and of 11 x 11, index maps
// of large constant regions and drawn at random per pixel; nanoseconds per
// tap (m*n*e*f) and the ratio to the literal loop, in the 32-bit (.mexglx)
// tree and the 64-bit one wherever the command is built; peer:
// scipy.ndimage.correlate per kernel with a ones-mask normalisation.
#ifndef BENCH_BENCH_HPP
#define BENCH_BENCH_HPP

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client.hpp"

namespace bench {

struct Options {
    bool smoke = false;   // tiny sizes, one repetition, no peer: a run that only has to finish
    int reps = 5;         // repetitions per measurement; the fastest is reported
    bool peer = true;     // run the SciPy peer through python
    std::string python = "/usr/bin/python3";
    std::string filter;     // run only the cases whose name contains this text
    std::string plugin;     // load dist/<plugin><suffix> in place of the section's command
    std::string baseline;   // also time dist/<baseline><suffix>, in turn with the command
    bool growth = false;    // also each section's size series
    std::string csv;        // append every table's rows to this file (see results_file)
};

inline bool selected(const Options &o, const std::string &name)
{
    return o.filter.empty() || name.find(o.filter) != std::string::npos;
}

// splitmix64: a small deterministic generator, the same inputs on every
// platform.
struct Rng {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return (size_t)(next() % n); }
    double unit() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }   // 2^-53: [0, 1)
};

// The shortest of the times: the run least disturbed by the rest of the machine.
double fastest(const std::vector<double> &v);

// Shortest wall time in milliseconds of reps runs of f().
template <class F> double fastest_ms(int reps, F &&f)
{
    std::vector<double> t;
    for (int r = 0; r < reps; r++) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return fastest(t);
}

// Shortest wall time in milliseconds of reps calls of plugin's entry point
// with nlhs outputs, the arrays of each call released outside the clock; last
// keeps the last call's outcome.  A raised error ends the benchmark, naming
// what was being measured.
double time_call(const standin::Plugin &plugin, int nlhs, const std::vector<const mxArray *> &inputs,
                 int reps, const std::string &what, standin::Outcome &last);

// Keeps a value alive so that the loop computing it is not optimised away.
void keep(unsigned long long v);

// A table with a title, printed with aligned columns (pipes, so that it pastes
// into Markdown as is).  Once results_file() has opened a file, print() also
// appends every cell there.
struct Table {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> notes;   // printed under the table, one a line
    std::string key;                  // the table's name in the results file; the title when empty
    void print() const;
};

// Opens path for the machine-readable results of every table printed after
// it: CSV, one cell a line, as
//   format,processor,date,build,table,row,column,value
// format "sparsepix-bench/1"; processor from /proc/cpuinfo; date the UTC
// start of the run; build the plug-in suffix and width; table the key (or
// title); row the 1-based row of the table; column its header; value the cell
// as printed.  Appends, with the header line only when the file is empty, so
// that the runs of several trees land in one file.  Exits if it cannot open.
void results_file(const std::string &path);

// Number formatting for table cells: "-" for a missing value (negative).
std::string fixed(double v, int decimals);
std::string grouped(unsigned long long v);   // 1,234,567

// A private scratch folder for the files handed to the peer; removed by the
// destructor.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string &name) const { return path + "/" + name; }
};
void write_file(const std::string &path, const void *data, size_t bytes);

// Runs python on bench/peer.py with the given arguments and returns its
// standard output split into lines; empty (and a note in *why) when python
// or its modules are missing or the script fails.
std::vector<std::string> run_peer(const Options &o, const std::vector<std::string> &args,
                                  std::string *why);

}   // namespace bench

#endif
