// island_labels' outcome for a pattern, computed the slow, plain way: what
// the tests and the fuzzer hold the command to.
#ifndef TESTS_ISLAND_LABELS_REFERENCE_HPP
#define TESTS_ISLAND_LABELS_REFERENCE_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a call of island_labels ended with.
struct Labelling {
    bool raised = false;
    std::string id, message;
    std::vector<uint32_t> labels;
    double count = 0;
};

// The labelling exactly as the command defines it, the slow way: a fresh
// stack per component, last in first out, columns in storage order, every
// component started at the smallest unlabelled vertex.
inline Labelling reference(size_t n, const std::vector<size_t> &jc, const std::vector<size_t> &ir)
{
    Labelling r;
    r.labels.assign(n, 0);
    for (size_t start = 0; start < n; start++) {
        if (r.labels[start]) continue;
        const uint32_t label = (uint32_t)(r.count + 1);
        std::vector<size_t> stack = {start};
        r.labels[start] = label;
        while (!stack.empty()) {
            size_t v = stack.back();
            stack.pop_back();
            for (size_t p = jc[v]; p < jc[v + 1]; p++) {
                uint32_t seen = r.labels[ir[p]];
                if (seen == 0) {
                    r.labels[ir[p]] = label;
                    stack.push_back(ir[p]);
                } else if (seen != label) {
                    r.raised = true;
                    r.id = "island_labels:line_110";
                    r.message = "Got mixed labeling " + std::to_string(seen) + " <-> " +
                                std::to_string(label);
                    r.labels.clear();
                    r.count = 0;
                    return r;
                }
            }
        }
        r.count += 1;
    }
    return r;
}

#endif
