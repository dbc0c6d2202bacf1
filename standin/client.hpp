// The driving side of the stand-in host, for tests and benchmarks: load a
// built plug-in file, make arrays, run calls and hold their outcome.
#ifndef STANDIN_CLIENT_HPP
#define STANDIN_CLIENT_HPP

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "standin.h"

namespace standin {

struct ArrayDeleter {
    void operator()(mxArray *a) const { standin_destroy(a); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// A plug-in file opened the way the host opens it: by path, entry by name.
struct Plugin {
    std::string path;
    standin_entry entry = nullptr;
};

// dist/<command><this platform's suffix>; aborts when it cannot be loaded.
Plugin load(const std::string &command);

struct Outcome {
    standin_result result{};
    std::vector<Array> outputs;   // max(nlhs, 1) slots, empty after an error
    bool raised() const { return result.raised != 0; }
    std::string id() const { return result.id; }
    std::string message() const { return result.message; }
    // A normal return that left nothing behind, or an error; and no data
    // address asked of an array that has no data.
    bool clean() const
    {
        return !result.leaked_blocks && !result.leaked_arrays && !result.bad_frees &&
               !result.asked_without_data;
    }
};

Outcome call(const Plugin &plugin, int nlhs, const std::vector<const mxArray *> &inputs);

// Every error that a call raised since record_errors() was first called
// (recording is off until then, so that a long run holds none), in turn: its
// identifier and message.
struct Raised {
    std::string id, message;
};
void record_errors();
const std::vector<Raised> &raised_errors();

// Arrays.
Array full(mxClassID cls, std::vector<size_t> dims, bool complex_ = false);
Array doubles(size_t m, size_t n, const std::vector<double> &values);
Array doubles(std::vector<size_t> dims, const std::vector<double> &values);
Array sparse(size_t m, size_t n, const std::vector<size_t> &jc, const std::vector<size_t> &ir,
             mxClassID cls = mxDOUBLE_CLASS, bool complex_ = false);
// Sparse n-by-n pattern from (row, column) pairs, 0-based, in any order.
Array sparse_from_pairs(size_t m, size_t n, std::vector<std::pair<size_t, size_t>> pairs,
                        mxClassID cls = mxDOUBLE_CLASS);

std::vector<double> values(const mxArray *a);
std::vector<uint32_t> uint32s(const mxArray *a);
std::string text(const mxArray *a);

}   // namespace standin

#endif
