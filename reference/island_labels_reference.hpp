// island_labels' outcome for a pattern, computed the slow, plain way: what
// the tests, the fuzzer and the benchmark hold the command to.
#ifndef REFERENCE_ISLAND_LABELS_REFERENCE_HPP
#define REFERENCE_ISLAND_LABELS_REFERENCE_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "island_labels_errors.hpp"

// What a call of island_labels ended with.
struct Labelling {
    bool raised = false;
    std::string id, message;
    std::vector<uint32_t> labels;
    double count = 0;
};

// The labelling exactly as the command defines it, the slow way: one stack,
// last in first out, columns in storage order, every component started at
// the smallest unlabelled vertex; the first row met that names no vertex,
// or the first earlier label met, ends it with its error.
inline Labelling reference(size_t n, const std::vector<size_t> &jc, const std::vector<size_t> &ir)
{
    Labelling r;
    r.labels.assign(n, 0);
    std::vector<size_t> stack;
    stack.reserve(n);
    auto fail = [&r](const char *id, const std::string &message) {
        r.raised = true;
        r.id = id;
        r.message = message;
        r.labels.clear();
        r.count = 0;
        return r;
    };
    for (size_t start = 0; start < n; start++) {
        if (r.labels[start]) continue;
        const uint32_t label = (uint32_t)(r.count + 1);
        r.labels[start] = label;
        stack.push_back(start);
        while (!stack.empty()) {
            const size_t v = stack.back();
            stack.pop_back();
            for (size_t p = jc[v]; p < jc[v + 1]; p++) {
                if (ir[p] >= n)
                    return fail(island_labels_errors::kRowOutsideId,
                                island_labels_errors::kRowOutside);
                const uint32_t seen = r.labels[ir[p]];
                if (seen == 0) {
                    r.labels[ir[p]] = label;
                    stack.push_back(ir[p]);
                } else if (seen != label) {
                    char text[64];   // the message as the command fills it in, ints
                    std::snprintf(text, sizeof text, island_labels_errors::kMixed, (int)seen,
                                  (int)label);
                    return fail(island_labels_errors::kMixedId, text);
                }
            }
        }
        r.count += 1;
    }
    return r;
}

#endif
