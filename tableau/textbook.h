// The full chase as textbooks run it by hand, pass by pass: for each dependency in turn
// and each two rows that hold the same symbols on its left side, the symbols of its
// right side are made equal (a wins over bK, and of two b symbols the lower row's
// stays, renamed everywhere in the column). Slow, but every step can be shown; it ends
// with the same tableau as full_chase.
#pragma once

#include <cstdint>
#include <vector>

#include "base/cut_short.h"
#include "problem/problem.h"

namespace lossless::textbook {

// A cell's symbol: `distinguished` for a, else the row K of bK (from 0).
using Symbol = std::uint32_t;
inline constexpr Symbol distinguished = 0xFFFFFFFF;

struct Change {
    std::uint32_t column;
    Symbol from;
    Symbol to;
    std::vector<std::uint32_t> rows;  // the rows whose cell it renamed, ascending
};

struct Step {
    std::size_t pass;        // from 1
    std::size_t dependency;  // among the dependencies that can act (ColumnForm order)
    std::size_t row_i;
    std::size_t row_j;
    std::vector<std::pair<std::uint32_t, Symbol>> agreed;  // the left side: column, shared symbol
    std::vector<Change> changes;                           // in the order they were made
};

struct Chase {
    std::vector<std::vector<Symbol>> symbols;  // per row and column, at the end
    std::vector<Step> steps;
    CutShort cut_short = CutShort::no;  // symbols are as far as the chase got when it ran out
};

// Work is one unit per pair of rows and dependency tried plus one per column compared.
Chase run(const ColumnForm& form, std::uint64_t work_budget);

}  // namespace lossless::textbook
