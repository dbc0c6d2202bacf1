// The benchmark harness: options, a clock, a table printer and the peer
// process.  Each command measured here has one section, <command>_bench.cpp,
// defining bench_<command>(const Options &); the build compiles the section
// of every command this platform builds (bench/CMakeLists.txt) and main.cpp
// runs them in turn.  A section loads the real file (standin::load), times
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
#include <string>
#include <vector>

namespace bench {

struct Options {
    bool smoke = false;   // tiny sizes, one repetition, no peer: a run that only has to finish
    int reps = 5;         // repetitions per measurement; the fastest is reported
    bool peer = true;     // run the SciPy peer through python
    std::string python = "/usr/bin/python3";
    std::string filter;   // run only the cases whose name contains this text
    std::string plugin;   // load dist/<plugin><suffix> in place of the section's command
};

inline bool selected(const Options &o, const std::string &name)
{
    return o.filter.empty() || name.find(o.filter) != std::string::npos;
}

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

// Keeps a value alive so that the loop computing it is not optimised away.
void keep(unsigned long long v);

// A table with a title, printed with aligned columns (pipes, so that it pastes
// into Markdown as is).
struct Table {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> notes;   // printed under the table, one a line
    void print() const;
};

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

}  // namespace bench

#endif
