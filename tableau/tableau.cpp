#include "tableau/tableau.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

#include "tableau/hashing.h"
#include "tableau/rules.h"

namespace lossless {

namespace {

using marking::FlatLists;
using marking::Rules;
using marking::RulesBuilder;

// Below this many bytes of bits, a tableau starts dense.
constexpr std::size_t small_tableau_bytes = std::size_t{1} << 16;

std::size_t dense_bytes(std::size_t rows, std::size_t columns) { return ((rows + 63) / 64) * columns * 8; }

std::uint64_t existing_rows(std::size_t rows, std::size_t block) {
    const std::size_t used = rows - block * 64;
    return used >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
}

// A tableau in `form` whose row k is marked on the columns of `own[k]`, which are
// distinct and ascending.
Tableau make_tableau(std::size_t columns, FlatLists own, Form form) {
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max() - 1;
    if (own.size() > limit || columns > limit) throw std::length_error("too many schemes or attributes");
    Tableau t;
    t.rows = own.size();
    t.columns = columns;
    t.stays_sparse = form == Form::sparse_only;
    if (form == Form::dense || (form == Form::by_size && dense_bytes(t.rows, columns) <= small_tableau_bytes)) {
        t.dense = true;
        t.bits.assign(dense_bytes(t.rows, columns) / 8, 0);
        for (std::size_t r = 0; r < t.rows; ++r) {
            for (std::uint32_t c : own[r]) t.bits[(r / 64) * columns + c] |= std::uint64_t{1} << (r % 64);
        }
        return t;
    }
    FlatLists by_column = invert(own, columns);
    t.own_start = std::move(own.start);
    t.own_columns = std::move(own.ids);
    t.column_start = std::move(by_column.start);
    t.column_rows = std::move(by_column.ids);
    t.added_columns.resize(t.rows);
    t.added_rows.resize(columns);
    return t;
}

void run(Tableau& tableau, Rules& rules, Until until) {
    if (until == Until::full_row && has_full_row(tableau)) return;
    if (!tableau.dense && marking::sparse_chase(tableau, rules, until) != marking::Outcome::too_dense) return;
    if (!tableau.dense) marking::make_dense(tableau);
    marking::dense_chase(tableau, rules);
}

}  // namespace

bool is_marked(const Tableau& t, std::uint32_t row, std::uint32_t column) {
    if (t.dense) return (t.bits[(row / 64) * t.columns + column] >> (row % 64)) & 1;
    const auto begin = t.own_columns.begin() + static_cast<std::ptrdiff_t>(t.own_start[row]);
    const auto end = t.own_columns.begin() + static_cast<std::ptrdiff_t>(t.own_start[row + 1]);
    return std::binary_search(begin, end, column) || marking::contains(t.added, row, column);
}

Columns marked_columns(const Tableau& t, std::uint32_t row) {
    Columns columns;
    if (t.dense) {
        for (std::uint32_t c = 0; c < t.columns; ++c) {
            if (is_marked(t, row, c)) columns.push_back(c);
        }
        return columns;
    }
    columns.assign(t.own_columns.begin() + static_cast<std::ptrdiff_t>(t.own_start[row]),
                   t.own_columns.begin() + static_cast<std::ptrdiff_t>(t.own_start[row + 1]));
    columns.insert(columns.end(), t.added_columns[row].begin(), t.added_columns[row].end());
    std::sort(columns.begin(), columns.end());
    return columns;
}

Tableau build_tableau(const Schemes& schemes, const Universe& universe, Form form) {
    Tableau tableau = make_tableau(universe.size(), column_form(schemes, universe, {}).rows, form);
    tableau.universe = universe;
    return tableau;
}

void run_marking_test(Tableau& tableau, const Dependencies& dependencies, Until until) {
    // Dependencies that name an attribute no row is marked on are set aside.
    const ColumnForm form = column_form({}, tableau.universe, dependencies);
    RulesBuilder builder(tableau.columns);
    for (std::size_t k = 0; k < form.lhs.size(); ++k) builder.add(form.lhs[k], form.rhs[k]);
    Rules rules = builder.build();
    run(tableau, rules, until);
}

std::optional<std::size_t> first_full_row(const Tableau& t) {
    if (!t.dense) {
        for (std::size_t row = 0; row < t.rows; ++row) {
            if (t.own_start[row + 1] - t.own_start[row] + t.added_columns[row].size() == t.columns) return row;
        }
        return std::nullopt;
    }
    for (std::size_t block = 0; block * 64 < t.rows; ++block) {
        std::uint64_t rows = existing_rows(t.rows, block);
        for (std::size_t c = 0; c < t.columns && rows != 0; ++c) rows &= t.bits[block * t.columns + c];
        if (rows != 0) return block * 64 + static_cast<std::size_t>(std::countr_zero(rows));
    }
    return std::nullopt;
}

bool has_full_row(const Tableau& tableau) { return first_full_row(tableau).has_value(); }

bool is_lossless(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies) {
    Tableau tableau = build_tableau(schemes, universe);
    run_marking_test(tableau, dependencies, Until::full_row);
    return has_full_row(tableau);
}

Tableau marking_test(ColumnForm form, Until until) {
    Tableau tableau = make_tableau(form.columns, std::move(form.rows), Form::by_size);
    RulesBuilder builder(tableau.columns);
    for (std::size_t k = 0; k < form.lhs.size(); ++k) builder.add(form.lhs[k], form.rhs[k]);
    form = {};
    Rules rules = builder.build();
    run(tableau, rules, until);
    return tableau;
}

namespace {

// The rows with repeats dropped. A repeat changes no verdict: a row's final marks are
// its closure under the dependencies that fired, the same for equal rows, and a
// dependency that only equal rows pass acts on no row that lacks its right side.
IdLists distinct_rows(const IdLists& rows) {
    const marking::ListClasses classes = marking::classify(rows);
    std::vector<char> seen(classes.count, 0);
    // The rest keep their order: the test closes rows in order and stops at a full one.
    IdLists distinct;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (seen[classes.class_of[r]]) continue;
        seen[classes.class_of[r]] = 1;
        for (std::uint32_t c : rows[r]) distinct.add(c);
        distinct.end_list();
    }
    return distinct;
}

}  // namespace

bool is_lossless(const Problem& problem) {
    ColumnForm form = column_form(problem);
    form.rows = distinct_rows(form.rows);
    return has_full_row(marking_test(std::move(form), Until::full_row));
}

}  // namespace lossless
