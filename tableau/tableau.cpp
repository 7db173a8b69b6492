#include "tableau/tableau.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

#include "tableau/hashing.h"
#include "tableau/marks.h"
#include "tableau/never_reached.h"
#include "tableau/rules.h"

namespace lossless {

Tableau::Tableau() = default;
Tableau::Tableau(Tableau&&) noexcept = default;
Tableau& Tableau::operator=(Tableau&&) noexcept = default;
Tableau::~Tableau() = default;

namespace {

using marking::FlatLists;
using marking::Marks;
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
    t.marks = std::make_unique<Marks>();
    Marks& m = *t.marks;
    m.rows = t.rows;
    m.columns = columns;
    if (form == Form::dense || (form == Form::by_size && dense_bytes(t.rows, columns) <= small_tableau_bytes)) {
        m.dense = true;
        m.bits.assign(dense_bytes(t.rows, columns) / 8, 0);
        for (std::size_t r = 0; r < t.rows; ++r) {
            for (std::uint32_t c : own[r]) m.bits[m.bit_word(r, c)] |= std::uint64_t{1} << (r % 64);
        }
        return t;
    }
    m.own_rows = invert(own, columns);
    m.own = std::move(own);
    m.node.assign(t.rows, 0);
    m.count.resize(t.rows);
    for (std::size_t r = 0; r < t.rows; ++r) m.count[r] = static_cast<std::uint32_t>(m.own[r].size());
    m.nodes.push_back({0, 0, 0, 0});
    m.rows_alone = form != Form::shared_nodes;
    if (form == Form::by_size || form == Form::shared_first) m.bits_beyond = dense_bytes(t.rows, columns);
    return t;
}

void run(Tableau& tableau, Rules& rules, Until until) {
    if (until == Until::full_row && has_full_row(tableau)) return;
    if (tableau.marks->dense) {
        marking::dense_chase(*tableau.marks, rules);
    } else {
        marking::shared_chase(*tableau.marks, rules, until);
    }
}

Rules rules_of(const ColumnForm& form, std::size_t columns) {
    RulesBuilder builder(columns);
    builder.reserve(form.lhs.size(), std::max(form.lhs.total(), form.rhs.total()));
    for (std::size_t k = 0; k < form.lhs.size(); ++k) builder.add(form.lhs[k], form.rhs[k]);
    return builder.build();
}

}  // namespace

bool is_marked(const Tableau& t, std::uint32_t row, std::uint32_t column) {
    return marking::is_marked(*t.marks, row, column);
}

Columns marked_columns(const Tableau& t, std::uint32_t row) { return marking::marked_columns(*t.marks, row); }

Tableau build_tableau(const Schemes& schemes, const Universe& universe, Form form) {
    Tableau tableau = make_tableau(universe.size(), column_form(schemes, universe, {}).rows, form);
    tableau.universe = universe;
    return tableau;
}

void run_marking_test(Tableau& tableau, const Dependencies& dependencies, Until until) {
    // Dependencies that name an attribute no row is marked on are set aside.
    Rules rules = rules_of(column_form({}, tableau.universe, dependencies), tableau.columns);
    run(tableau, rules, until);
}

std::optional<std::size_t> first_full_row(const Tableau& t) {
    const Marks& m = *t.marks;
    if (!m.dense) {
        for (std::size_t row = 0; row < t.rows; ++row) {
            if (m.count[row] == t.columns) return row;
        }
        return std::nullopt;
    }
    // Per block, the rows marked on every column so far; a column's words lie together.
    std::vector<std::uint64_t> full(m.blocks());
    for (std::size_t block = 0; block < full.size(); ++block) full[block] = existing_rows(t.rows, block);
    for (std::size_t c = 0; c < t.columns; ++c) {
        std::uint64_t any = 0;
        for (std::size_t block = 0; block < full.size(); ++block) {
            full[block] &= m.bits[m.bit_word(block * 64, c)];
            any |= full[block];
        }
        if (any == 0) return std::nullopt;
    }
    for (std::size_t block = 0; block < full.size(); ++block) {
        if (full[block] != 0) return block * 64 + static_cast<std::size_t>(std::countr_zero(full[block]));
    }
    return std::nullopt;
}

bool has_full_row(const Tableau& tableau) { return first_full_row(tableau).has_value(); }

Tableau marking_test(ColumnForm form, Until until, Form storage) {
    Tableau tableau = make_tableau(form.columns, std::move(form.rows), storage);
    Rules rules = rules_of(form, tableau.columns);
    form = {};
    run(tableau, rules, until);
    return tableau;
}

namespace {

// The rows with repeats dropped, and the place of each kept row among `rows`. A repeat
// changes no verdict: a row's final marks are its closure under the dependencies that
// fired, the same for equal rows, and a dependency that only equal rows pass acts on no
// row that lacks its right side.
struct DistinctRows {
    IdLists rows;
    std::vector<std::size_t> first;  // per kept row: the first of its equals
};

DistinctRows distinct_rows(const IdLists& rows) {
    const marking::ListClasses classes = marking::classify(rows);
    std::vector<char> seen(classes.count, 0);
    // The rest keep their order: the test stops at the first full row.
    DistinctRows distinct;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (seen[classes.class_of[r]]) continue;
        seen[classes.class_of[r]] = 1;
        for (std::uint32_t c : rows[r]) distinct.rows.add(c);
        distinct.rows.end_list();
        distinct.first.push_back(r);
    }
    return distinct;
}

// A form moved from gives up the rest of its memory before the test, not after it.
void release(ColumnForm&& form) { form = ColumnForm(); }
void release(const ColumnForm& /*kept*/) {}

// The problem on the columns some dependency names, and one more. A column no dependency
// names is never marked by the test and makes no pair pass: it only keeps a row from
// ending full unless its scheme lists it. So the test needs only, per row, whether its
// scheme lists all such columns: the extra column, in no dependency, marks the rows that
// do. Rows that differ only in unnamed columns then become one row (a0,b_k beside a
// chain a_k->a_k+1 would each be closed again every round).
// `form` is a ColumnForm to move from, or one to read only: its rows are built again
// either way, and only its dependencies are taken (the test reads nothing else).
template <typename Form>
ColumnForm named_columns_only(Form&& form) {
    std::vector<std::uint32_t> to(form.columns, 0);
    for (const IdLists* side : {&form.lhs, &form.rhs}) {
        for (std::uint32_t c : side->ids) to[c] = 1;
    }
    std::uint32_t named = 0;
    constexpr std::uint32_t unnamed_column = static_cast<std::uint32_t>(-1);
    for (std::uint32_t& c : to) c = c != 0 ? named++ : unnamed_column;
    const std::size_t unnamed = form.columns - named;
    ColumnForm out;
    out.lhs = std::forward<Form>(form).lhs;
    out.rhs = std::forward<Form>(form).rhs;
    if (unnamed == 0) {
        out.columns = form.columns;
        out.rows = std::forward<Form>(form).rows;
        release(std::forward<Form>(form));
        return out;
    }
    const std::uint32_t all_unnamed = named;
    out.rows.reserve(form.rows.size(), form.rows.total());
    for (std::size_t r = 0; r < form.rows.size(); ++r) {
        std::size_t listed = 0;
        for (std::uint32_t c : form.rows[r]) {
            if (to[c] == unnamed_column) {
                ++listed;
            } else {
                out.rows.add(to[c]);
            }
        }
        if (listed == unnamed) out.rows.add(all_unnamed);  // the largest: the list stays ascending
        out.rows.end_list();
    }
    release(std::forward<Form>(form));
    for (IdLists* side : {&out.lhs, &out.rhs}) {
        for (std::uint32_t& c : side->ids) c = to[c];
    }
    out.columns = named + 1;
    return out;
}

std::optional<std::size_t> verdict_of_named(ColumnForm form) {
    DistinctRows distinct = distinct_rows(form.rows);
    form.rows = std::move(distinct.rows);
    // Kept rows are in the order of their first places, so the first full one is the
    // first full place.
    const std::optional<std::size_t> row = first_full_row(marking_test(std::move(form), Until::full_row));
    if (!row) return std::nullopt;
    return distinct.first[*row];
}

// Whether some row of `form` may end full: none can whose scheme leaves out a column no
// dependency marks.
bool some_row_may_end_full(const ColumnForm& form) {
    marking::NeverReached never(form.columns);
    never.reach(form.rhs.ids);
    return never.some_all_in(form.rows);
}

// The same on the problem as read, so that a problem no row of which can end full costs
// no column form: names that are no column count as reached, and so do the right sides
// of the dependencies that can act (every name of theirs is a column).
bool some_row_may_end_full(const Problem& problem) {
    const auto is_column = [&](NameId id) { return problem.column[id] != Problem::no_column; };
    marking::NeverReached never(problem.names.size());
    for (NameId id = 0; id < problem.names.size(); ++id) {
        if (!is_column(id)) never.reach(id);
    }
    for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
        const auto lhs = problem.lhs[k];
        const auto rhs = problem.rhs[k];
        if (std::all_of(lhs.begin(), lhs.end(), is_column) && std::all_of(rhs.begin(), rhs.end(), is_column)) {
            never.reach(rhs);
        }
    }
    return never.some_all_in(problem.schemes);
}

}  // namespace

std::optional<std::size_t> verdict_full_row(ColumnForm&& form) {
    if (!some_row_may_end_full(form)) return std::nullopt;
    return verdict_of_named(named_columns_only(std::move(form)));
}

std::optional<std::size_t> verdict_full_row(const ColumnForm& form) {
    if (!some_row_may_end_full(form)) return std::nullopt;
    return verdict_of_named(named_columns_only(form));
}

std::optional<std::size_t> verdict_row(const Problem& problem) {
    if (!some_row_may_end_full(problem)) return std::nullopt;
    return verdict_full_row(column_form(problem));
}

bool is_lossless(const Problem& problem) { return verdict_row(problem).has_value(); }

}  // namespace lossless
