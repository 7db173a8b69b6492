// The marking test step by step, as a learner runs it by hand: pass by pass over every
// pair of rows (i < j) and every dependency as read, until a pass marks nothing. Slow,
// but every step can be shown; it marks the same cells as the fast test.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/cut_short.h"
#include "problem/problem.h"

namespace lossless::marking {

// What one dependency did to one pair of rows.
struct Step {
    std::size_t pass;  // from 1
    std::size_t row_i;
    std::size_t row_j;
    std::size_t dependency;  // among all the dependencies, as read
    // The cells it marked (row, column), in the order the right side names them.
    std::vector<std::pair<std::size_t, std::uint32_t>> marked;
};

struct Steps {
    std::vector<std::vector<char>> marked;  // per row and column, at the end
    std::vector<Step> steps;
    CutShort cut_short = CutShort::no;  // the marks are as far as the test got when it ran out
};

// Per row and column, whether the row's scheme lists the column's name.
std::vector<std::vector<char>> starting_marks(const Problem& problem);

// A dependency acts on two rows both marked on its left side when each right-side name
// is marked in one of them; a name no scheme lists is unmarked everywhere. The steps
// keep the dependencies as written (the order of the right side and the count of its
// names), since that is what a hand run follows. Work is one unit per pair of rows and
// dependency tried plus one per name written on the dependency.
Steps run(const Problem& problem, std::uint64_t work_budget);

}  // namespace lossless::marking
