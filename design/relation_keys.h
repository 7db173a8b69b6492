// For a lossy decomposition: the candidate keys of the whole relation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/budgets.h"
#include "base/cut_short.h"
#include "problem/problem.h"

namespace lossless {

struct KeySearch {
    std::vector<Columns> keys;            // each ascending; in the order found
    CutShort cut_short = CutShort::work;  // until the search ends within its bound and budget
};

// The candidate keys of the relation of all columns: minimal sets of columns that
// determine every column (Lucchesi and Osborn's search, each key found in polynomial
// time). Stops after `most` keys or `work_budget` units of work.
KeySearch candidate_keys(const ColumnForm& form, std::size_t most = 10, std::uint64_t work_budget = key_work_budget);

}  // namespace lossless
