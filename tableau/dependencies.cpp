#include "tableau/dependencies.h"

#include <algorithm>
#include <numeric>

#include "tableau/columns.h"

namespace lossless {

MergedDependencies merge_dependencies(const ColumnForm& form) {
    std::vector<std::uint32_t> order(form.lhs.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const auto x = form.lhs[a], y = form.lhs[b];
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
    };
    std::stable_sort(order.begin(), order.end(), before);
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

namespace lossless {

AttributeClosure::AttributeClosure(const MergedDependencies& dependencies, std::size_t columns)
    : d_(dependencies),
      lhs_of_(invert(dependencies.lhs, columns)),
      missing_(dependencies.size(), 0),
      missing_round_(dependencies.size(), 0),
      reached_round_(columns, 0) {
    for (std::uint32_t k = 0; k < dependencies.size(); ++k) {
        if (dependencies.lhs[k].empty()) always_.push_back(k);
    }
}

}  // namespace lossless
