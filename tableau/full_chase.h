// The full chase of textbooks: cells hold symbols, and two rows that agree on the left
// side of a dependency are made to agree on its right side.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/budgets.h"
#include "base/cut_short.h"
#include "problem/names.h"
#include "problem/problem.h"

namespace lossless {

// The tableau after the chase. A cell holds the column's distinguished symbol or the own
// symbol of some row; only the cells that do not hold their own row's symbol are kept,
// so the result takes memory in proportion to them, not to rows x columns.
struct FullChase {
    struct Cell {
        std::uint32_t row;
        std::uint32_t column;
        std::uint32_t symbol;  // `rows` for the distinguished symbol, else the row whose own symbol it is
    };
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<Cell> changed;          // ascending by row, then column
    CutShort cut_short = CutShort::no;  // symbols are as far as the chase got when it ran out
};

// Chases until no dependency changes a symbol; distinguished symbols win, and of two
// row symbols the lower row's stays. Dependencies naming an attribute no scheme lists
// are skipped. The work grows with the cells the chase changes (each moved O(log rows)
// times), not with rows x columns.
FullChase full_chase(const ColumnForm& form, std::uint64_t work_budget = full_chase_work_budget);

struct FullChaseVerdict {
    std::optional<std::size_t> full_row;  // the first row the chase leaves all distinguished
    CutShort cut_short = CutShort::no;    // when it ran out: no verdict
    std::uint64_t work = 0;               // units of work spent, closures included
};

// The verdict of full_chase, with its full row, without the tableau. A row ends all
// distinguished only when its scheme determines every column, so where no scheme does,
// the answer takes closures instead of the chase; and the chase stops once the first
// row that does is all distinguished. `known_full_row` is a row known to end all
// distinguished (the marking test's full rows are): when no row before it determines
// every column, it is the answer at once, and when the budget runs out it is given as
// the full row (not always the first).
FullChaseVerdict full_chase_verdict(const ColumnForm& form, std::uint64_t work_budget = full_chase_work_budget,
                                    std::optional<std::size_t> known_full_row = std::nullopt);

// The row whose own symbol the cell holds, or nothing for the distinguished symbol.
std::optional<std::size_t> symbol_row(const FullChase& chase, std::size_t row, std::size_t column);

// The first row that holds only distinguished symbols: the decomposition is lossless.
std::optional<std::size_t> first_distinguished_row(const FullChase& chase);

}  // namespace lossless
