#include "tableau.h"

#include "rules.h"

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

using marking::ColumnDependency;
using marking::Rules;

// The chase keeps every row either open (only its scheme's marks, not yet closed) or
// closed (closed under every active dependency). A dependency turns active once two
// rows pass its tests; from then on it acts on every row marked on its left side, so a
// row's final marks are its closure under the active dependencies. Rows are closed one
// by one, so a full row shows up without completing the other rows first. Every new
// mark is an event that re-tests the dependencies whose columns it touches.
//
// Once the marks outgrow what one bit per cell would take, the sparse form stops and
// hands its marks and its active dependencies to the dense form.
struct Chase {
    Tableau& tableau;
    const std::vector<ColumnDependency>& dependencies;
    const std::vector<std::vector<std::uint32_t>>& lhs_dependencies;  // per column
    const std::vector<std::vector<std::uint32_t>>& rhs_dependencies;  // per column
    std::vector<char>& active;
    std::vector<std::vector<std::uint32_t>> active_lhs;  // per column: the active dependencies
    std::vector<char> closed;
    std::vector<std::uint32_t> closed_rows;
    std::vector<std::vector<std::uint32_t>> closed_column_rows;  // closed rows per column
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
    Columns needed;  // scratch for has_partner
    bool full_row = false;
    std::size_t mark_limit;  // past this many marks, bits take less memory
};

bool too_dense(const Chase& chase) { return chase.tableau.marks.size > chase.mark_limit; }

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

void set_active(Chase& chase, std::uint32_t index) {
    chase.active[index] = 1;
    for (std::uint32_t c : chase.dependencies[index].lhs) chase.active_lhs[c].push_back(index);
}

void activate(Chase& chase, std::uint32_t index) {
    set_active(chase, index);
    const ColumnDependency& d = chase.dependencies[index];
    // Open rows receive the right side when they are closed.
    if (d.lhs.empty()) {
        for (std::uint32_t row : chase.closed_rows) {
            apply(chase, d, row);
            if (too_dense(chase)) return;
        }
        return;
    }
    const std::uint32_t rarest = rarest_column(d.lhs, chase.closed_column_rows);
    // `rarest` is not on the right side, so this list does not grow meanwhile.
    for (std::uint32_t row : chase.closed_column_rows[rarest]) {
        if (row_has(chase, row, d.lhs)) apply(chase, d, row);
        if (too_dense(chase)) return;
    }
}

void on_mark(Chase& chase, std::uint32_t row, std::uint32_t column) {
    for (std::uint32_t index : chase.active_lhs[column]) {
        const ColumnDependency& d = chase.dependencies[index];
        if (row_has(chase, row, d.lhs)) apply(chase, d, row);
    }
    for (std::uint32_t index : chase.lhs_dependencies[column]) {
        const ColumnDependency& d = chase.dependencies[index];
        if (!chase.active[index] && row_has(chase, row, d.lhs) && has_partner(chase, d, row)) {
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
        // Indexes, not references: applying may activate more and grow the list.
        const std::vector<std::uint32_t>& active = chase.active_lhs[own[k]];
        for (std::size_t a = 0; a < active.size(); ++a) {
            const ColumnDependency& d = chase.dependencies[active[a]];
            if (row_has(chase, row, d.lhs)) apply(chase, d, row);
        }
    }
}

}  // namespace

namespace marking {

Rules make_rules(std::size_t columns, std::vector<ColumnDependency> dependencies) {
    for (ColumnDependency& d : dependencies) {
        std::erase_if(d.rhs, [&](std::uint32_t c) { return std::binary_search(d.lhs.begin(), d.lhs.end(), c); });
    }
    std::erase_if(dependencies, [](const ColumnDependency& d) { return d.rhs.empty(); });  // marks nothing
    // Equal dependencies act alike: one of them is enough.
    std::sort(dependencies.begin(), dependencies.end());
    dependencies.erase(std::unique(dependencies.begin(), dependencies.end()), dependencies.end());
    Rules rules;
    rules.lhs_dependencies.resize(columns);
    rules.rhs_dependencies.resize(columns);
    for (std::uint32_t index = 0; index < dependencies.size(); ++index) {
        for (std::uint32_t c : dependencies[index].lhs) rules.lhs_dependencies[c].push_back(index);
        for (std::uint32_t c : dependencies[index].rhs) rules.rhs_dependencies[c].push_back(index);
    }
    rules.dependencies = std::move(dependencies);
    rules.active.assign(rules.dependencies.size(), 0);
    return rules;
}

}  // namespace marking

namespace {

// Below this many bytes of bits, a tableau starts dense.
constexpr std::size_t small_tableau_bytes = std::size_t{1} << 16;
// What a sparse mark costs: its hash slot at half load, and its places in two lists.
constexpr std::size_t sparse_mark_bytes = 40;
// The sparse form gives way while it holds a quarter of what the bits will take, so
// that both together stay near one bit per cell.
constexpr std::size_t sparse_share = 4;

std::size_t dense_bytes(const Tableau& t) { return ((t.rows + 63) / 64) * t.columns * 8; }

enum class Outcome { done, full_row, too_dense };

Outcome sparse_chase(Tableau& tableau, Rules& rules, Until until) {
    Chase chase{tableau, rules.dependencies, rules.lhs_dependencies, rules.rhs_dependencies, rules.active,
                std::vector<std::vector<std::uint32_t>>(tableau.columns), std::vector<char>(tableau.rows, 0), {}, std::vector<std::vector<std::uint32_t>>(tableau.columns),
                {}, {}, false,
                tableau.stays_sparse ? std::numeric_limits<std::size_t>::max() : dense_bytes(tableau) / sparse_mark_bytes / sparse_share};
    const auto stop = [&] {
        if (too_dense(chase)) return Outcome::too_dense;
        if (until == Until::full_row && chase.full_row) return Outcome::full_row;
        return Outcome::done;
    };
    // With every row open, activating marks nothing yet.
    for (std::uint32_t index = 0; index < chase.dependencies.size(); ++index) {
        if (some_pair_passes(chase, chase.dependencies[index])) set_active(chase, index);
    }
    for (std::size_t row = 0; row < tableau.rows; ++row) {
        close_row(chase, static_cast<std::uint32_t>(row));
        while (!chase.events.empty()) {
            if (stop() != Outcome::done) return stop();
            const auto [r, c] = chase.events.back();
            chase.events.pop_back();
            on_mark(chase, r, c);
        }
        if (stop() != Outcome::done) return stop();
    }
    return Outcome::done;
}

void add_mark(Tableau& t, std::uint32_t row, std::uint32_t c) {
    if (t.dense) {
        t.bits[(row / 64) * t.columns + c] |= std::uint64_t{1} << (row % 64);
    } else if (insert(t.marks, key_of(row, c))) {
        t.row_columns[row].push_back(c);
        t.column_rows[c].push_back(row);
    }
}

// An empty tableau of `rows` by `columns` in `form`.
Tableau empty_tableau(std::size_t rows, std::size_t columns, std::size_t marks, Form form) {
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max() - 1;
    if (rows > limit || columns > limit) throw std::length_error("too many schemes or attributes");
    Tableau t;
    t.rows = rows;
    t.columns = columns;
    t.stays_sparse = form == Form::sparse_only;
    if (form == Form::dense || (form == Form::by_size && dense_bytes(t) <= small_tableau_bytes)) {
        t.dense = true;
        t.bits.assign(dense_bytes(t) / 8, 0);
        return t;
    }
    t.row_columns.resize(rows);
    t.column_rows.resize(columns);
    reserve(t.marks, 2 * marks);
    return t;
}

void run(Tableau& tableau, Rules& rules, Until until) {
    if (until == Until::full_row && has_full_row(tableau)) return;
    if (!tableau.dense && sparse_chase(tableau, rules, until) != Outcome::too_dense) return;
    if (!tableau.dense) marking::make_dense(tableau);
    marking::dense_chase(tableau, rules);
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

bool is_marked(const Tableau& tableau, std::uint32_t row, std::uint32_t column) {
    if (tableau.dense) return (tableau.bits[(row / 64) * tableau.columns + column] >> (row % 64)) & 1;
    return contains(tableau.marks, key_of(row, column));
}

Columns marked_columns(const Tableau& tableau, std::uint32_t row) {
    Columns columns;
    if (!tableau.dense) {
        columns = tableau.row_columns[row];
        std::sort(columns.begin(), columns.end());
        return columns;
    }
    for (std::uint32_t c = 0; c < tableau.columns; ++c) {
        if (is_marked(tableau, row, c)) columns.push_back(c);
    }
    return columns;
}

Tableau build_tableau(const Schemes& schemes, const Universe& universe, Form form) {
    std::size_t names = 0;
    for (const Scheme& scheme : schemes) names += scheme.size();
    Tableau tableau = empty_tableau(schemes.size(), universe.size(), names, form);
    tableau.column.reserve(universe.size());
    for (std::size_t c = 0; c < universe.size(); ++c) {
        tableau.column.emplace(universe[c], static_cast<std::uint32_t>(c));
    }
    for (std::size_t k = 0; k < schemes.size(); ++k) {
        for (const Name& name : schemes[k]) add_mark(tableau, static_cast<std::uint32_t>(k), tableau.column.at(name));
    }
    return tableau;
}

void chase(Tableau& tableau, const Dependencies& dependencies, Until until) {
    std::vector<ColumnDependency> resolved;
    for (const Dependency& dependency : dependencies) {
        auto lhs = columns_of(tableau.column, dependency.lhs);
        auto rhs = columns_of(tableau.column, dependency.rhs);
        if (!lhs || !rhs) continue;  // names an attribute no row is ever marked on
        resolved.push_back({std::move(*lhs), std::move(*rhs)});
    }
    Rules rules = marking::make_rules(tableau.columns, std::move(resolved));
    run(tableau, rules, until);
}

std::optional<std::size_t> first_full_row(const Tableau& tableau) {
    if (!tableau.dense) {
        for (std::size_t row = 0; row < tableau.rows; ++row) {
            if (tableau.row_columns[row].size() == tableau.columns) return row;
        }
        return std::nullopt;
    }
    for (std::size_t block = 0; block * 64 < tableau.rows; ++block) {
        const std::size_t used = tableau.rows - block * 64;
        std::uint64_t rows = used >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
        for (std::size_t c = 0; c < tableau.columns && rows != 0; ++c) rows &= tableau.bits[block * tableau.columns + c];
        if (rows != 0) return block * 64 + static_cast<std::size_t>(std::countr_zero(rows));
    }
    return std::nullopt;
}

bool has_full_row(const Tableau& tableau) { return first_full_row(tableau).has_value(); }

bool is_lossless(const Schemes& schemes, const Universe& universe,
                 const Dependencies& dependencies) {
    Tableau tableau = build_tableau(schemes, universe);
    chase(tableau, dependencies, Until::full_row);
    return has_full_row(tableau);
}

bool is_lossless(const Problem& problem) {
    Tableau tableau =
        empty_tableau(problem.schemes.size(), problem.universe.size(), problem.schemes.total(), Form::by_size);
    for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
        for (NameId id : problem.schemes[k]) add_mark(tableau, static_cast<std::uint32_t>(k), problem.column[id]);
    }
    std::vector<ColumnDependency> resolved;
    resolved.reserve(problem.lhs.size());
    for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
        bool known = true;
        Columns lhs = distinct_columns(problem, problem.lhs[k], known);
        Columns rhs = distinct_columns(problem, problem.rhs[k], known);
        if (known) resolved.push_back({std::move(lhs), std::move(rhs)});
    }
    Rules rules = marking::make_rules(tableau.columns, std::move(resolved));
    run(tableau, rules, Until::full_row);
    return has_full_row(tableau);
}

}  // namespace lossless
