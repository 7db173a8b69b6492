// What the two forms of the marking test share: the dependencies on columns, and the
// dense form's entry point. Internal to the tableau library.
#pragma once

#include <cstdint>
#include <vector>

#include "tableau.h"

namespace lossless::marking {

// A dependency on columns: `lhs` and `rhs` distinct and ascending, `rhs` without the
// `lhs` columns (every row the rule acts on already has those) and not empty.
struct ColumnDependency {
    Columns lhs;
    Columns rhs;
    auto operator<=>(const ColumnDependency&) const = default;
};

// Distinct dependencies, each column's dependencies by side, and which have fired.
struct Rules {
    std::vector<ColumnDependency> dependencies;
    std::vector<std::vector<std::uint32_t>> lhs_dependencies;  // per column
    std::vector<std::vector<std::uint32_t>> rhs_dependencies;  // per column
    std::vector<char> active;  // passed both tests on some pair of rows
};

// Rules over `columns` columns from dependencies given as (not yet distinct) columns;
// equal dependencies are kept once, and ones that can mark nothing are dropped.
Rules make_rules(std::size_t columns, std::vector<ColumnDependency> dependencies);

// Turns the sparse tableau into bits, keeping its marks.
void make_dense(Tableau& tableau);

// Runs the marking test to the end on a dense tableau whose marks all follow from the
// schemes and the active dependencies.
void dense_chase(Tableau& tableau, Rules& rules);

}  // namespace lossless::marking
