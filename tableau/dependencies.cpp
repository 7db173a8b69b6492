#include "tableau/dependencies.h"

#include <algorithm>
#include <numeric>

#include "problem/problem.h"

namespace lossless {

namespace {

// Dependencies in the order of their left sides, then of their right sides.
std::vector<std::uint32_t> sorted_dependencies(const ColumnForm& form, bool by_rhs) {
    std::vector<std::uint32_t> order(form.lhs.size());
    std::iota(order.begin(), order.end(), 0);
    const auto less = [](std::span<const std::uint32_t> x, std::span<const std::uint32_t> y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (less(form.lhs[a], form.lhs[b])) return true;
        if (less(form.lhs[b], form.lhs[a]) || !by_rhs) return false;
        return less(form.rhs[a], form.rhs[b]);
    });
    return order;
}

// The dependencies in the order of their left sides, those with equal ones as written.
// Sorted on a key of each left side's first two columns (which orders them as the whole
// sides do, but for ties among longer sides), held beside the place: a comparison that
// read both sides from the lists missed the cache twice, a million dependencies over.
std::vector<std::uint32_t> by_left_side(const IdLists& lhs) {
    struct Keyed {
        std::uint64_t key;
        std::uint32_t at;
    };
    std::vector<Keyed> keyed(lhs.size());
    for (std::size_t k = 0; k < lhs.size(); ++k) {
        const auto x = lhs[k];
        // Column c as c + 1, and no column as 0, so a side sorts before its extensions.
        const std::uint64_t first = x.empty() ? 0 : std::uint64_t{x[0]} + 1;
        const std::uint64_t second = x.size() < 2 ? 0 : std::uint64_t{x[1]} + 1;
        keyed[k] = {first << 32 | second, static_cast<std::uint32_t>(k)};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        const auto x = lhs[a.at];
        const auto y = lhs[b.at];
        if ((x.size() > 2 || y.size() > 2) && !std::equal(x.begin(), x.end(), y.begin(), y.end())) {
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
        }
        return a.at < b.at;
    });
    std::vector<std::uint32_t> order(keyed.size());
    for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].at;
    return order;
}

ColumnForm with_dependencies(const ColumnForm& form, IdLists lhs, IdLists rhs) {
    ColumnForm reduced;
    reduced.columns = form.columns;
    reduced.rows = form.rows;
    reduced.lhs = std::move(lhs);
    reduced.rhs = std::move(rhs);
    reduced.dependency.resize(reduced.lhs.size());
    std::iota(reduced.dependency.begin(), reduced.dependency.end(), 0);
    return reduced;
}

}  // namespace

ColumnForm with_merged_dependencies(const ColumnForm& form) {
    MergedDependencies merged = merge_dependencies(form);
    return with_dependencies(form, std::move(merged.lhs), std::move(merged.rhs));
}

ColumnForm with_distinct_dependencies(const ColumnForm& form) {
    ColumnForm reduced;  // each right side without its left-side columns, empty ones dropped
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        const auto left = form.lhs[k];
        const std::size_t before = reduced.rhs.total();
        for (std::uint32_t y : form.rhs[k]) {
            if (!std::binary_search(left.begin(), left.end(), y)) reduced.rhs.add(y);
        }
        if (reduced.rhs.total() == before) continue;
        reduced.rhs.end_list();
        for (std::uint32_t x : left) reduced.lhs.add(x);
        reduced.lhs.end_list();
    }
    IdLists lhs;
    IdLists rhs;
    const std::vector<std::uint32_t> order = sorted_dependencies(reduced, true);
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::uint32_t k = order[at];
        if (at > 0) {
            const std::uint32_t last = order[at - 1];
            const auto same = [](std::span<const std::uint32_t> x, std::span<const std::uint32_t> y) {
                return std::equal(x.begin(), x.end(), y.begin(), y.end());
            };
            if (same(reduced.lhs[k], reduced.lhs[last]) && same(reduced.rhs[k], reduced.rhs[last])) continue;
        }
        for (std::uint32_t x : reduced.lhs[k]) lhs.add(x);
        lhs.end_list();
        for (std::uint32_t y : reduced.rhs[k]) rhs.add(y);
        rhs.end_list();
    }
    return with_dependencies(form, std::move(lhs), std::move(rhs));
}

MergedDependencies merge_dependencies(const ColumnForm& form) {
    const std::vector<std::uint32_t> order = by_left_side(form.lhs);
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const auto x = form.lhs[a];
        const auto y = form.lhs[b];
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    };
    MergedDependencies merged;
    Columns rhs;
    for (std::size_t k = 0; k < order.size();) {
        const auto lhs = form.lhs[order[k]];
        rhs.clear();
        std::size_t end = k;
        for (; end < order.size() && !before(order[k], order[end]); ++end) {
            for (std::uint32_t y : form.rhs[order[end]]) {
                if (!std::binary_search(lhs.begin(), lhs.end(), y)) rhs.push_back(y);
            }
        }
        k = end;
        if (rhs.empty()) continue;
        std::sort(rhs.begin(), rhs.end());
        rhs.erase(std::unique(rhs.begin(), rhs.end()), rhs.end());
        for (std::uint32_t x : lhs) merged.lhs.add(x);
        merged.lhs.end_list();
        for (std::uint32_t y : rhs) merged.rhs.add(y);
        merged.rhs.end_list();
    }
    return merged;
}

}  // namespace lossless
