// Dependencies on columns reduced to what the full chase and attribute closures act on
// (the closures themselves: tableau/closure.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "problem/problem.h"

namespace lossless {

// Each right side without its left-side columns, dependencies with nothing left on the
// right dropped, and those with the same left side joined into one. The full chase and
// every closure end the same on the reduced list, and repeats cost nothing.
struct MergedDependencies {
    IdLists lhs;  // distinct and ascending; no two alike
    IdLists rhs;  // distinct, ascending, not empty, none in lhs
    std::size_t size() const { return lhs.size(); }
};

// In time O(d log d) for d dependencies, each comparison of left sides charged by length.
MergedDependencies merge_dependencies(const ColumnForm& form);

// The same problem with its dependencies reduced: merged as above, which the full chase
// and closures end the same on, or only made distinct (each right side without its
// left-side columns, empty ones dropped, no two alike), which the marking test ends the
// same on. `dependency` then numbers the reduced ones.
ColumnForm with_merged_dependencies(const ColumnForm& form);
ColumnForm with_distinct_dependencies(const ColumnForm& form);

}  // namespace lossless
