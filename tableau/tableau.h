// Lossless-join test by tableau marking: a row per scheme, a column per attribute; a
// dependency X->Y marks Y in two rows that are both marked on X and that together are
// marked on all of Y. Lossless when some row ends up marked in every column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "problem/model.h"
#include "problem/problem.h"
#include "tableau/columns.h"

namespace lossless {

// Set of marked (row, column) cells, open addressing on one 64-bit key per cell.
struct MarkSet {
    std::vector<std::uint64_t> slots;  // a power of two of them, or none
    std::size_t size = 0;
    unsigned shift = 64;  // 64 - log2(slots.size())
};

// The marked cells. While they are few, only they are stored, so memory grows with the
// marks; once they are many, the tableau turns into one bit per cell and the test works
// on 64 rows at a time.
struct Tableau {
    std::size_t rows = 0;
    std::size_t columns = 0;
    Universe universe;  // the columns' names, when built from names
    // Sparse form: the schemes' own marks as flat lists, each row's columns and each
    // column's rows ascending; the marks the test adds, apart.
    std::vector<std::size_t> own_start;  // row r owns own_columns[own_start[r], own_start[r + 1])
    std::vector<std::uint32_t> own_columns;
    std::vector<std::size_t> column_start;  // column c's own rows: column_rows[column_start[c], ...)
    std::vector<std::uint32_t> column_rows;
    std::vector<Columns> added_columns;                  // per row
    std::vector<std::vector<std::uint32_t>> added_rows;  // per column
    MarkSet added;
    bool stays_sparse = false;
    // Dense form: cell (r, c) is bit r % 64 of bits[(r / 64) * columns + c].
    bool dense = false;
    std::vector<std::uint64_t> bits;
};

// How a tableau stores its marks: `by_size` starts dense when the bits are few and turns
// dense later when the marks outgrow them; the others fix the start (`sparse`), or the
// form for good (`dense`, `sparse_only`), to test each form on its own.
enum class Form { by_size, dense, sparse, sparse_only };

// Marks in row k the columns of scheme k's names.
Tableau build_tableau(const Schemes& schemes, const Universe& universe, Form form = Form::by_size);

bool is_marked(const Tableau& tableau, std::uint32_t row, std::uint32_t column);

// The marked columns of `row`, ascending.
Columns marked_columns(const Tableau& tableau, std::uint32_t row);

// How far the marking test goes: to the end, where no dependency marks more, or only
// until some row is full, which is enough for the verdict.
enum class Until { no_change, full_row };

// Marks cells until no dependency can mark more: the same cells, whatever the order of
// rows and dependencies, as the pass-by-pass rule over all pairs of rows. A name that
// no scheme lists is unmarked in every row, so its dependency never acts.
void run_marking_test(Tableau& tableau, const Dependencies& dependencies, Until until = Until::no_change);

// True when some row is marked in every column.
bool has_full_row(const Tableau& tableau);

// The first row marked in every column, if any.
std::optional<std::size_t> first_full_row(const Tableau& tableau);

// The marking test on the column form of a problem, taken by value: its lists become
// the tableau's.
Tableau marking_test(ColumnForm form, Until until);

// True when the decomposition `schemes` is lossless under `dependencies`.
bool is_lossless(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies);
bool is_lossless(const Problem& problem);

}  // namespace lossless
