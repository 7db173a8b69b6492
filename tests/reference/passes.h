// The marking test run by hand: pass by pass over every pair of rows and every
// dependency, with mark values. Slow, but it shows each step, and it is simple enough
// to check the fast test against.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "problem/names.h"

namespace lossless::passes {

// One row per scheme, one column per universe name; a cell is marked when not zero.
using Tableau = std::vector<std::vector<std::int32_t>>;
// Every universe name with its column.
using ColumnMap = std::map<Name, std::size_t, std::less<>>;

struct TableauSetup {
    Tableau tableau;
    ColumnMap column;
};

// Row k counts how often scheme k lists each column's name.
TableauSetup build_tableau(const Schemes& schemes, const Universe& universe);

// What one dependency did to one pair of rows: the cells it marked (row, column).
struct Step {
    std::size_t pass;  // from 1
    std::size_t row_i;
    std::size_t row_j;
    std::size_t dependency;  // index into the dependencies
    std::vector<std::pair<std::size_t, std::size_t>> marked;
};
using StepObserver = std::function<void(const Step&)>;

// No limit on the work of a chase.
inline constexpr std::uint64_t unlimited_work = ~std::uint64_t{0};

// Marks cells pass by pass over all pairs of rows (i < j) and all dependencies until a
// pass marks nothing; a new mark is one more than the largest cell the rule read.
// A name that `column` lacks counts as unmarked in every row. `on_step`, when set,
// hears of every dependency and pair of rows that marked a cell. Work is counted as one
// unit per pair and dependency tried plus one per name tested; once it passes
// `work_budget`, the chase stops where it is and returns false.
bool run_marking_test(Tableau& tableau, const ColumnMap& column, const Dependencies& dependencies,
                      const StepObserver& on_step = {}, std::uint64_t work_budget = unlimited_work);

// True when some row has no zero cell.
bool has_full_row(const Tableau& tableau);

bool is_lossless(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies);

}  // namespace lossless::passes
