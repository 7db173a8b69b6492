// The full chase of textbooks: cells hold symbols, and two rows that agree on the left
// side of a dependency are made to agree on its right side.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "problem/model.h"
#include "problem/problem.h"

namespace lossless {

// The symbol of every cell after the chase: `rows` for the column's distinguished
// symbol, else the row whose own symbol the cell holds. Column-major.
struct FullChase {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<std::uint32_t> symbol;
    bool cut_short = false;  // the work budget ran out: symbols are as far as the chase got
};

// Beyond this many cells the full chase is not run.
inline constexpr std::size_t full_chase_cell_limit = std::size_t{1} << 22;
// Units of work (a left-side class looked up, a row moved to another class) after which
// the full chase stops: a few seconds on a desktop machine.
inline constexpr std::uint64_t full_chase_work_budget = 10'000'000;

// Chases until no dependency changes a symbol; distinguished symbols win, and of two
// row symbols the lower row's stays. Dependencies naming an attribute no scheme lists
// are skipped. Nothing when the tableau has more than `full_chase_cell_limit` cells.
std::optional<FullChase> full_chase(const ColumnForm& form, std::uint64_t work_budget = full_chase_work_budget);
std::optional<FullChase> full_chase(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies,
                                    std::uint64_t work_budget = full_chase_work_budget);

// The row whose own symbol the cell holds, or nothing for the distinguished symbol.
std::optional<std::size_t> symbol_row(const FullChase& chase, std::size_t row, std::size_t column);

// The first row that holds only distinguished symbols: the decomposition is lossless.
std::optional<std::size_t> first_distinguished_row(const FullChase& chase);

}  // namespace lossless
