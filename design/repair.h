// For a lossy decomposition: a scheme whose addition makes it lossless.
#pragma once

#include <cstdint>
#include <optional>

#include "base/budgets.h"
#include "problem/problem.h"

namespace lossless {

struct Repair {
    Columns add_scheme;                     // ascending: with it as one more scheme, the full chase finds it lossless
    bool smallest = false;                  // no smaller scheme does (searched while the attributes are few)
    bool marking_lossless = false;          // whether the marking test agrees with the scheme added
    std::optional<Columns> marking_scheme;  // else a minimal scheme that satisfies the marking test
};

// A scheme to add, minimal (dropping any one of its columns breaks the repair); the
// smallest such when the columns are at most 16 and the search fits its budget. Nothing
// when the tableau is too large, or the budget runs out before a minimal one is found.
std::optional<Repair> find_repair(const ColumnForm& form, std::uint64_t work_budget = repair_work_budget);

}  // namespace lossless
