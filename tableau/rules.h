// What the two forms of the marking test share. Internal to the tableau library.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tableau.h"

namespace lossless::marking {

using Span = std::span<const std::uint32_t>;

// Lists of ids stored end to end, list k at ids[start[k], start[k + 1]).
struct FlatLists {
    std::vector<std::size_t> start{0};
    std::vector<std::uint32_t> ids;

    std::size_t size() const { return start.size() - 1; }
    Span operator[](std::size_t k) const { return {ids.data() + start[k], start[k + 1] - start[k]}; }
    void end_list() { start.push_back(ids.size()); }
};

// The lists of `by` turned inside out: for each of `count` ids, the lists holding it,
// ascending.
FlatLists invert(const FlatLists& by, std::size_t count);

// The dependencies on columns: `lhs` and `rhs` distinct and ascending, `rhs` without
// the `lhs` columns (every row the rule acts on already has those) and not empty, no
// two alike; each column's dependencies by side; and which have fired.
struct Rules {
    FlatLists lhs;
    FlatLists rhs;
    FlatLists lhs_of;  // per column
    FlatLists rhs_of;  // per column
    std::vector<char> active;

    std::size_t size() const { return lhs.size(); }
};

// Gathers dependencies given as columns in any order, with repeats.
class RulesBuilder {
public:
    explicit RulesBuilder(std::size_t columns) : columns_(columns) {}
    void add(Span lhs, Span rhs);
    Rules build();

private:
    std::size_t columns_;
    Columns lhs_scratch_;
    Columns rhs_scratch_;
    FlatLists lhs_;
    FlatLists rhs_;
};

// A row-major set of (row, column) keys, for the marks the sparse form adds.
bool contains(const MarkSet& set, std::uint32_t row, std::uint32_t column);
bool insert(MarkSet& set, std::uint32_t row, std::uint32_t column);  // false when present

enum class Outcome { done, full_row, too_dense };

// Runs the marking test on a sparse tableau until nothing changes, until a row is full
// (with Until::full_row), or until the marks would take more than the tableau's bits.
Outcome sparse_chase(Tableau& tableau, Rules& rules, Until until);

// Turns the sparse tableau into bits, keeping its marks.
void make_dense(Tableau& tableau);

// Runs the marking test to the end on a dense tableau whose marks all follow from the
// schemes and the active dependencies.
void dense_chase(Tableau& tableau, Rules& rules);

}  // namespace lossless::marking
