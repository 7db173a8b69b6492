#include "tableau.h"

#include "columns.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

namespace lossless {

namespace {

constexpr std::uint64_t empty_slot = std::numeric_limits<std::uint64_t>::max();

std::uint64_t key_of(std::uint32_t row, std::uint32_t column) {
    return (std::uint64_t{row} << 32) | column;
}

std::size_t slot_of(const MarkSet& set, std::uint64_t key) {
    // Fibonacci hashing: the top bits of the product depend on every bit of the key.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> set.shift);
}

bool contains(const MarkSet& set, std::uint64_t key) {
    if (set.slots.empty()) return false;
    for (std::size_t s = slot_of(set, key);; s = (s + 1) & (set.slots.size() - 1)) {
        if (set.slots[s] == key) return true;
        if (set.slots[s] == empty_slot) return false;
    }
}

void grow(MarkSet& set) {
    std::vector<std::uint64_t> old(std::max<std::size_t>(64, set.slots.size() * 2), empty_slot);
    old.swap(set.slots);
    set.shift = 64 - static_cast<unsigned>(std::countr_zero(set.slots.size()));
    for (std::uint64_t key : old) {
        if (key == empty_slot) continue;
        std::size_t s = slot_of(set, key);
        while (set.slots[s] != empty_slot) s = (s + 1) & (set.slots.size() - 1);
        set.slots[s] = key;
    }
}

void reserve(MarkSet& set, std::size_t keys) {
    while (2 * keys > set.slots.size()) grow(set);
}

// False when the key was there already.
bool insert(MarkSet& set, std::uint64_t key) {
    if (2 * (set.size + 1) > set.slots.size()) grow(set);
    std::size_t s = slot_of(set, key);
    for (; set.slots[s] != empty_slot; s = (s + 1) & (set.slots.size() - 1)) {
        if (set.slots[s] == key) return false;
    }
    set.slots[s] = key;
    ++set.size;
    return true;
}

// A dependency on columns: `lhs` and `rhs` distinct, `rhs` without the `lhs` columns
// (every row the rule acts on already has those).
struct ColumnDependency {
    Columns lhs;
    Columns rhs;
};

// The chase keeps every row either open (only its scheme's marks, not yet closed) or
// closed (closed under every active dependency). A dependency turns active once two
// rows pass its tests; from then on it acts on every row marked on its left side, so a
// row's final marks are its closure under the active dependencies. Rows are closed one
// by one, so a full row shows up without completing the other rows first. Every new
// mark is an event that re-tests the dependencies whose columns it touches.
struct Chase {
    Tableau& tableau;
    std::vector<ColumnDependency> dependencies;
    std::vector<std::vector<std::uint32_t>> lhs_dependencies;  // per column
    std::vector<std::vector<std::uint32_t>> rhs_dependencies;  // per column
    std::vector<char> active;
    std::vector<char> closed;
    std::vector<std::uint32_t> closed_rows;
    std::vector<std::vector<std::uint32_t>> closed_column_rows;  // closed rows per column
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
    Columns needed;  // scratch for has_partner
    bool full_row = false;
};

bool row_has(const Chase& chase, std::uint32_t row, const Columns& columns) {
    return std::all_of(columns.begin(), columns.end(),
                       [&](std::uint32_t c) { return is_marked(chase.tableau, row, c); });
}

void mark(Chase& chase, std::uint32_t row, std::uint32_t column) {
    Tableau& t = chase.tableau;
    if (!insert(t.marks, key_of(row, column))) return;
    t.row_columns[row].push_back(column);
    t.column_rows[column].push_back(row);
    if (t.row_columns[row].size() == t.columns) chase.full_row = true;
    if (chase.closed[row]) chase.closed_column_rows[column].push_back(row);
    chase.events.emplace_back(row, column);
}

void apply(Chase& chase, const ColumnDependency& d, std::uint32_t row) {
    for (std::uint32_t c : d.rhs) mark(chase, row, c);
}

// Whether some row other than `row` holds all of `columns`.
bool other_row_has(const Chase& chase, std::uint32_t row, const Columns& columns) {
    const auto& column_rows = chase.tableau.column_rows;
    if (columns.empty()) return chase.tableau.row_columns.size() >= 2;
    for (std::uint32_t other : column_rows[rarest_column(columns, column_rows)]) {
        if (other != row && row_has(chase, other, columns)) return true;
    }
    return false;
}

// For `row` marked on all of d's left side: whether another row joins it to pass the
// right test, that is, holds the left side and every right-side column `row` lacks.
bool has_partner(Chase& chase, const ColumnDependency& d, std::uint32_t row) {
    Columns& needed = chase.needed;
    needed.assign(d.lhs.begin(), d.lhs.end());
    for (std::uint32_t c : d.rhs) {
        if (!is_marked(chase.tableau, row, c)) needed.push_back(c);
    }
    return other_row_has(chase, row, needed);
}

// Whether any two rows pass both tests of `d`. Both rows of such a pair hold every
// left-side column and one of them the first right-side one, so either list of rows
// holds a row of every passing pair: the shorter is searched.
bool some_pair_passes(Chase& chase, const ColumnDependency& d) {
    const auto& column_rows = chase.tableau.column_rows;
    std::uint32_t rarest = rarest_column(d.rhs, column_rows);
    if (!d.lhs.empty()) {
        const std::uint32_t left = rarest_column(d.lhs, column_rows);
        if (column_rows[left].size() < column_rows[rarest].size()) rarest = left;
    }
    for (std::uint32_t row : column_rows[rarest]) {
        if (row_has(chase, row, d.lhs) && has_partner(chase, d, row)) return true;
    }
    return false;
}

void activate(Chase& chase, std::uint32_t index) {
    chase.active[index] = 1;
    const ColumnDependency& d = chase.dependencies[index];
    // Open rows receive the right side when they are closed.
    if (d.lhs.empty()) {
        for (std::uint32_t row : chase.closed_rows) apply(chase, d, row);
        return;
    }
    const std::uint32_t rarest = rarest_column(d.lhs, chase.closed_column_rows);
    // `rarest` is not on the right side, so this list does not grow meanwhile.
    for (std::uint32_t row : chase.closed_column_rows[rarest]) {
        if (row_has(chase, row, d.lhs)) apply(chase, d, row);
    }
}

void on_mark(Chase& chase, std::uint32_t row, std::uint32_t column) {
    for (std::uint32_t index : chase.lhs_dependencies[column]) {
        const ColumnDependency& d = chase.dependencies[index];
        if (!row_has(chase, row, d.lhs)) continue;
        if (chase.active[index]) {
            apply(chase, d, row);
        } else if (has_partner(chase, d, row)) {
            activate(chase, index);
        }
    }
    for (std::uint32_t index : chase.rhs_dependencies[column]) {
        const ColumnDependency& d = chase.dependencies[index];
        if (!chase.active[index] && row_has(chase, row, d.lhs) && has_partner(chase, d, row)) {
            activate(chase, index);
        }
    }
}

void close_row(Chase& chase, std::uint32_t row) {
    chase.closed[row] = 1;
    chase.closed_rows.push_back(row);
    const std::vector<std::uint32_t>& own = chase.tableau.row_columns[row];
    const std::size_t scheme_marks = own.size();
    for (std::size_t k = 0; k < scheme_marks; ++k) chase.closed_column_rows[own[k]].push_back(row);
    // Marks made from here on are events of their own.
    for (std::size_t k = 0; k < scheme_marks; ++k) {
        for (std::uint32_t index : chase.lhs_dependencies[own[k]]) {
            const ColumnDependency& d = chase.dependencies[index];
            if (chase.active[index] && row_has(chase, row, d.lhs)) apply(chase, d, row);
        }
    }
}

}  // namespace

bool is_marked(const Tableau& tableau, std::uint32_t row, std::uint32_t column) {
    return contains(tableau.marks, key_of(row, column));
}

Tableau build_tableau(const Schemes& schemes, const Universe& universe) {
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max() - 1;
    if (schemes.size() > limit || universe.size() > limit) {
        throw std::length_error("too many schemes or attributes");
    }
    Tableau tableau;
    tableau.columns = universe.size();
    tableau.column.reserve(universe.size());
    for (std::size_t c = 0; c < universe.size(); ++c) {
        tableau.column.emplace(universe[c], static_cast<std::uint32_t>(c));
    }
    tableau.row_columns.resize(schemes.size());
    tableau.column_rows.resize(universe.size());
    std::size_t names = 0;
    for (const Scheme& scheme : schemes) names += scheme.size();
    reserve(tableau.marks, 2 * names);
    for (std::size_t k = 0; k < schemes.size(); ++k) {
        const auto row = static_cast<std::uint32_t>(k);
        for (const Name& name : schemes[k]) {
            const std::uint32_t c = tableau.column.at(name);
            if (!insert(tableau.marks, key_of(row, c))) continue;
            tableau.row_columns[row].push_back(c);
            tableau.column_rows[c].push_back(row);
        }
    }
    return tableau;
}

namespace {

void add_dependency(Chase& chase, Columns lhs, Columns rhs) {
    std::erase_if(rhs, [&](std::uint32_t c) { return std::binary_search(lhs.begin(), lhs.end(), c); });
    if (rhs.empty()) return;  // marks nothing
    const auto index = static_cast<std::uint32_t>(chase.dependencies.size());
    for (std::uint32_t c : lhs) chase.lhs_dependencies[c].push_back(index);
    for (std::uint32_t c : rhs) chase.rhs_dependencies[c].push_back(index);
    chase.dependencies.push_back({std::move(lhs), std::move(rhs)});
}

Chase start_chase(Tableau& tableau) {
    Chase chase{tableau, {}, {}, {}, {}, {}, {}, {}, {}, {}, false};
    chase.lhs_dependencies.resize(tableau.columns);
    chase.rhs_dependencies.resize(tableau.columns);
    chase.closed_column_rows.resize(tableau.columns);
    chase.closed.assign(tableau.row_columns.size(), 0);
    return chase;
}

void run_chase(Chase& chase, bool stop_at_full_row) {
    if (stop_at_full_row && has_full_row(chase.tableau)) return;
    const std::size_t rows = chase.tableau.row_columns.size();
    chase.active.assign(chase.dependencies.size(), 0);
    // With every row open, activating marks nothing yet.
    for (std::uint32_t index = 0; index < chase.dependencies.size(); ++index) {
        if (some_pair_passes(chase, chase.dependencies[index])) chase.active[index] = 1;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        close_row(chase, static_cast<std::uint32_t>(row));
        while (!chase.events.empty()) {
            if (stop_at_full_row && chase.full_row) return;
            const auto [r, c] = chase.events.back();
            chase.events.pop_back();
            on_mark(chase, r, c);
        }
        if (stop_at_full_row && chase.full_row) return;
    }
}

Columns distinct_columns(const Problem& problem, std::span<const NameId> ids, bool& known) {
    Columns columns;
    columns.reserve(ids.size());
    for (NameId id : ids) {
        const std::uint32_t c = problem.column[id];
        if (c == Problem::no_column) known = false;
        columns.push_back(c);
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

}  // namespace

void chase(Tableau& tableau, const Dependencies& dependencies, bool stop_at_full_row) {
    Chase chase = start_chase(tableau);
    for (const Dependency& dependency : dependencies) {
        auto lhs = columns_of(tableau.column, dependency.lhs);
        auto rhs = columns_of(tableau.column, dependency.rhs);
        if (!lhs || !rhs) continue;  // names an attribute no row is ever marked on
        add_dependency(chase, std::move(*lhs), std::move(*rhs));
    }
    run_chase(chase, stop_at_full_row);
}

bool is_lossless(const Problem& problem) {
    Tableau tableau;
    tableau.columns = problem.universe.size();
    tableau.row_columns.resize(problem.schemes.size());
    tableau.column_rows.resize(tableau.columns);
    reserve(tableau.marks, 2 * problem.schemes.total());
    for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
        const auto row = static_cast<std::uint32_t>(k);
        for (NameId id : problem.schemes[k]) {
            const std::uint32_t c = problem.column[id];
            if (!insert(tableau.marks, key_of(row, c))) continue;
            tableau.row_columns[row].push_back(c);
            tableau.column_rows[c].push_back(row);
        }
    }
    Chase chase = start_chase(tableau);
    for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
        bool known = true;
        Columns lhs = distinct_columns(problem, problem.lhs[k], known);
        Columns rhs = distinct_columns(problem, problem.rhs[k], known);
        if (known) add_dependency(chase, std::move(lhs), std::move(rhs));
    }
    run_chase(chase, true);
    return has_full_row(tableau);
}

std::optional<std::size_t> first_full_row(const Tableau& tableau) {
    for (std::size_t row = 0; row < tableau.row_columns.size(); ++row) {
        if (tableau.row_columns[row].size() == tableau.columns) return row;
    }
    return std::nullopt;
}

bool has_full_row(const Tableau& tableau) { return first_full_row(tableau).has_value(); }

bool is_lossless(const Schemes& schemes, const Universe& universe,
                 const Dependencies& dependencies) {
    Tableau tableau = build_tableau(schemes, universe);
    chase(tableau, dependencies, true);
    return has_full_row(tableau);
}

}  // namespace lossless
