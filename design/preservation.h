// Whether a decomposition preserves its dependencies: whether each can be checked
// inside one scheme after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/budgets.h"
#include "base/cut_short.h"
#include "problem/problem.h"

namespace lossless {

struct Preservation {
    CutShort cut_short = CutShort::work;  // until the test ends within its budget
    std::uint64_t budget = 0;             // the work budget, after touch_cost
    std::size_t tested = 0;               // dependencies whose names all stand in some scheme
    std::vector<std::size_t> lost;        // indices of the dependencies not preserved
};

// For each dependency X->Y: Z = X, then Z := Z + ((Z & Ri)+ & Ri) for every scheme Ri
// until Z stops growing; preserved when Y lies in Z. + is the closure under all the
// dependencies; those naming an attribute no scheme lists are left out altogether.
Preservation check_preservation(const ColumnForm& form, std::uint64_t work_budget = preservation_work_budget);

}  // namespace lossless
