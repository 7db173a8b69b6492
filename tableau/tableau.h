// Lossless-join test by tableau marking: a row per scheme, a column per attribute; a
// dependency X->Y marks Y in two rows that are both marked on X and that together are
// marked on all of Y. Lossless when some row ends up marked in every column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model.h"
#include "problem.h"

namespace lossless {

// Set of marked (row, column) cells, open addressing on one 64-bit key per cell.
struct MarkSet {
    std::vector<std::uint64_t> slots;  // a power of two of them, or none
    std::size_t size = 0;
    unsigned shift = 64;  // 64 - log2(slots.size())
};

// Only the marked cells are stored, so memory grows with the marks, not rows x columns.
struct Tableau {
    std::size_t columns = 0;
    std::unordered_map<Name, std::uint32_t> column;         // universe name -> column
    std::vector<std::vector<std::uint32_t>> row_columns;    // marked columns per row
    std::vector<std::vector<std::uint32_t>> column_rows;    // marked rows per column
    MarkSet marks;
};

// Marks in row k the columns of scheme k's names.
Tableau build_tableau(const Schemes& schemes, const Universe& universe);

bool is_marked(const Tableau& tableau, std::uint32_t row, std::uint32_t column);

// Marks cells until no dependency can mark more: the same cells, whatever the order of
// rows and dependencies, as the pass-by-pass rule over all pairs of rows. A name that
// no scheme lists is unmarked in every row, so its dependency never acts. With
// `stop_at_full_row`, stops as soon as some row is full (enough for the verdict).
void chase(Tableau& tableau, const Dependencies& dependencies, bool stop_at_full_row = false);

// True when some row is marked in every column.
bool has_full_row(const Tableau& tableau);

// The first row marked in every column, if any.
std::optional<std::size_t> first_full_row(const Tableau& tableau);

// True when the decomposition `schemes` is lossless under `dependencies`.
bool is_lossless(const Schemes& schemes, const Universe& universe,
                 const Dependencies& dependencies);
bool is_lossless(const Problem& problem);

}  // namespace lossless
