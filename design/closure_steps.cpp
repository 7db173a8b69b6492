/*
 * Closes a set of columns while recording which dependency added what. Counters of missing
 * left-side names feed a heap of ready dependencies, and firing one may make more ready.
 */
#include "design/closure_steps.h"

#include <algorithm>
#include <queue>

namespace lossless {

AttributeClosure closure_steps(const AllNames& names, Columns of, std::uint64_t work_budget) {
    const ColumnForm& form = names.form;
    std::sort(of.begin(), of.end());
    of.erase(std::unique(of.begin(), of.end()), of.end());
    AttributeClosure result;
    result.of = of;
    const IdLists lhs_of = invert(form.lhs, form.columns);
    std::vector<char> reached(form.columns, 0);
    std::vector<std::uint32_t> missing(form.lhs.size());
    // The dependencies whose left side is reached, first as written on top.
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> ready;
    std::uint64_t work = form.columns + form.lhs.size();
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        missing[k] = static_cast<std::uint32_t>(form.lhs[k].size());
        if (missing[k] == 0) ready.push(static_cast<std::uint32_t>(k));
    }
    const auto reach = [&](std::uint32_t c) {
        if (reached[c]) return false;
        reached[c] = 1;
        for (std::uint32_t k : lhs_of[c]) {
            ++work;
            // A counter hits zero once, since a column is reached once, so no dependency is queued
            // twice.
            if (--missing[k] == 0) ready.push(k);
        }
        return true;
    };
    for (std::uint32_t c : of) reach(c);
    while (!ready.empty()) {
        // Tested between dependencies, so a cut leaves whole steps and a partial closure.
        if (work > work_budget) {
            result.cut_short = CutShort::work;
            break;
        }
        // The lowest index goes first, even if it became ready late: with 0 and 5 waiting, 0 fires
        // before 5.
        const std::uint32_t k = ready.top();
        ready.pop();
        ClosureStep step{k, {}};
        for (std::uint32_t y : form.rhs[k]) {
            ++work;
            if (reach(y)) step.added.push_back(y);
        }
        // A dependency whose right side was already reached leaves no step.
        if (!step.added.empty()) result.steps.push_back(std::move(step));
    }
    for (std::uint32_t c = 0; c < form.columns; ++c) {
        if (reached[c]) result.closure.push_back(c);
    }
    return result;
}

}  // namespace lossless
