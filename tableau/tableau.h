// Lossless-join test by tableau marking: a row per scheme, a column per attribute; a
// dependency X->Y marks Y in two rows that are both marked on X and that together are
// marked on all of Y. Lossless when some row ends up marked in every column.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "problem/names.h"
#include "problem/problem.h"

namespace lossless {

namespace marking {
struct Marks;
}

// A tableau after the marking test: which cells are marked. How they are kept is the
// engine's (tableau/marks.h).
struct Tableau {
    std::size_t rows = 0;
    std::size_t columns = 0;
    Universe universe;  // the columns' names, when built from names
    std::unique_ptr<marking::Marks> marks;

    Tableau();
    Tableau(Tableau&&) noexcept;
    Tableau& operator=(Tableau&&) noexcept;
    ~Tableau();
};

// How a tableau stores its marks: `by_size` keeps one bit per cell when the bits are
// few, or from the moment the marks are dense; `dense` and `shared` fix the form,
// `shared_nodes` closes every row through shared nodes, never alone, and `shared_first`
// starts shared however few the bits and turns as `by_size` does, to test each way and
// the turn on their own.
enum class Form { by_size, dense, shared, shared_nodes, shared_first };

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
Tableau marking_test(ColumnForm form, Until until, Form storage = Form::by_size);

// The marking test as the verdict needs it, on the columns some dependency names and
// the rows that differ there, until a row is full: the first row of `form` that is full
// then, if any. None at once, without the test, when no scheme lists every column that
// no right side names (no other row can end full).
std::optional<std::size_t> verdict_full_row(ColumnForm&& form);
std::optional<std::size_t> verdict_full_row(const ColumnForm& form);  // copies only the dependencies

// The verdict `lossless` reports, and the one every front end takes: the row that the
// marking test finds full when it stops (as verdict_full_row), or nothing when the
// decomposition is not lossless. Nothing after one pass over the ids, with no column
// form built, when no scheme lists every name that no dependency that can act names on
// its right.
std::optional<std::size_t> verdict_row(const Problem& problem);

// Whether verdict_row finds a row.
bool is_lossless(const Problem& problem);

}  // namespace lossless
