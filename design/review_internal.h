// Internal to design/: the pieces every part of the design review shares (and the key
// search and the repair, a few of them). Nothing outside design/ includes it.
//
// Contract: every part works on columns (design/all_names.h) and charges the work it
// does to a Meter, in the units of ReviewBudget (base/budgets.h). Once meter.out(), a
// part stops and reports that it was cut short; what it found so far is still true.
// Inside a part, a dependency is a Single, with one name on the right; those on a
// scheme's own columns number them 0 to its width - 1, and to_global maps them back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "base/budgets.h"
#include "base/sorted_distinct.h"
#include "design/all_names.h"
#include "design/dependency.h"
#include "problem/problem.h"
#include "tableau/closure.h"

namespace lossless::design_internal {

// Adds a copy of `columns` as a list, ascending and distinct.
inline void add_distinct_copy(IdLists& lists, std::vector<std::uint32_t> columns) { add_distinct(lists, columns); }

// Work spent on one part, against its budget.
struct Meter {
    std::uint64_t limit;
    std::uint64_t used = 0;
    bool out() const { return used > limit; }
};

inline void close(ClosureEngine& engine, Meter& meter, std::span<const std::uint32_t> start, std::size_t enough = 0) {
    const std::uint64_t before = engine.work();
    engine.close(start, enough);
    meter.used += engine.work() - before;
}

// A dependency with one name on the right.
struct Single {
    Columns lhs;
    std::uint32_t rhs;
    bool operator<(const Single& other) const { return std::tie(lhs, rhs) < std::tie(other.lhs, other.rhs); }
    bool operator==(const Single&) const = default;
};

inline FunctionalDependency as_dependency(const Single& single) { return {single.lhs, {single.rhs}}; }

struct Lists {
    IdLists lhs;
    IdLists rhs;
};

inline Lists lists_of(const std::vector<Single>& singles) {
    Lists lists;
    for (const Single& s : singles) {
        for (std::uint32_t c : s.lhs) lists.lhs.add(c);
        lists.lhs.end_list();
        lists.rhs.add(s.rhs);
        lists.rhs.end_list();
    }
    return lists;
}

// The columns of `scheme` (ascending) that `local` numbers by their place in it.
inline Columns to_global(const Columns& scheme, const Columns& local) {
    Columns out;
    out.reserve(local.size());
    for (std::uint32_t c : local) out.push_back(scheme[c]);
    return out;
}

// Per column: whether some dependency of `rhs` has it on the right.
inline std::vector<char> on_right_side(std::size_t columns, const IdLists& rhs) {
    std::vector<char> on_right(columns, 0);
    for (std::uint32_t c : rhs.ids) on_right[c] = 1;
    return on_right;
}

// The columns 0 to count - 1.
inline Columns columns_below(std::size_t count) {
    Columns all(count);
    for (std::uint32_t c = 0; c < count; ++c) all[c] = c;
    return all;
}

// What a trace may still list, in names: once a step does not fit, no later one does,
// so that the steps kept are the first ones.
struct TraceBudget {
    std::size_t left;
    bool out = false;
    bool take(std::size_t names) {
        out = out || names > left;
        if (out) return false;
        left -= names;
        return true;
    }
};

// The trace budget of a proposal for the relation of `columns` names, bound by
// `dependencies` (see trace_names_per_name).
inline TraceBudget trace_budget(std::size_t columns, const std::vector<FunctionalDependency>& dependencies) {
    std::size_t names = columns;
    for (const FunctionalDependency& d : dependencies) names += d.lhs.size() + d.rhs.size();
    return {trace_names_least + trace_names_per_name * names};
}

// The relation's columns, 0 to names.relation - 1.
inline Columns relation_columns(const AllNames& names) { return columns_below(names.relation); }

}  // namespace lossless::design_internal
