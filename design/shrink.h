// Internal to design/: a minimal set of columns that still has a property, found by
// dropping one column at a time. The key search and the search for a repair share it.
//
// Contract: `holds` answers for a set of columns, or returns nothing once the caller's
// work budget has run out; then so does drop_while_holding.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "problem/problem.h"

namespace lossless::design_internal {

// Drops columns one at a time, in order, while what is left still `holds`. When `holds`
// is monotone (a larger set holds whenever a smaller one does), the result is minimal:
// no single column of it can be dropped. `holds` returns nothing once out of work.
template <typename Holds>
std::optional<Columns> drop_while_holding(Columns columns, Holds holds) {
    for (std::size_t k = 0; k < columns.size();) {
        Columns without = columns;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
        const std::optional<bool> held = holds(without);
        if (!held) return std::nullopt;
        if (*held) {
            columns = std::move(without);
        } else {
            ++k;
        }
    }
    return columns;
}

}  // namespace lossless::design_internal
