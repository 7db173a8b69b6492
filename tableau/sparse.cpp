// The marking test on the marked cells alone.
//
// Every row is either open (only its scheme's marks, not yet closed) or closed (closed
// under every active dependency); rows are closed in order, so the closed rows are the
// first ones. A dependency turns active once two rows pass its tests; from then on it
// acts on every row marked on its left side, so a row's final marks are its closure
// under the active dependencies. Closing rows one by one shows a full row without
// completing the others first. Every new mark is an event that tests again the
// dependencies whose columns it touches.
#include <algorithm>
#include <bit>
#include <limits>

#include "tableau/hashing.h"
#include "tableau/rules.h"

namespace lossless::marking {

namespace {

constexpr std::uint64_t empty_slot = std::numeric_limits<std::uint64_t>::max();

std::uint64_t key_of(std::uint32_t row, std::uint32_t column) { return (std::uint64_t{row} << 32) | column; }

std::size_t slot_of(const MarkSet& set, std::uint64_t key) {
    // Seeded, so that no input chooses marks whose slots collide.
    return static_cast<std::size_t>(seeded_hash(key) >> set.shift);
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

}  // namespace

bool contains(const MarkSet& set, std::uint32_t row, std::uint32_t column) {
    if (set.slots.empty()) return false;
    const std::uint64_t key = key_of(row, column);
    for (std::size_t s = slot_of(set, key);; s = (s + 1) & (set.slots.size() - 1)) {
        if (set.slots[s] == key) return true;
        if (set.slots[s] == empty_slot) return false;
    }
}

bool insert(MarkSet& set, std::uint32_t row, std::uint32_t column) {
    if (2 * (set.size + 1) > set.slots.size()) grow(set);
    const std::uint64_t key = key_of(row, column);
    std::size_t s = slot_of(set, key);
    for (; set.slots[s] != empty_slot; s = (s + 1) & (set.slots.size() - 1)) {
        if (set.slots[s] == key) return false;
    }
    set.slots[s] = key;
    ++set.size;
    return true;
}

namespace {

struct Chase {
    Tableau& t;
    Rules& rules;
    std::vector<std::vector<std::uint32_t>> active_groups;  // per column: left sides with an active rule
    std::vector<std::uint32_t> visited;                     // per group: 1 + the row closed last
    std::size_t closed_rows = 0;                            // rows below this are closed
    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
    Columns needed;  // scratch for has_partner
    bool full_row = false;
    std::size_t mark_limit;  // past this many added marks, bits take less memory
};

bool too_dense(const Chase& chase) { return chase.t.added.size > chase.mark_limit; }

Span own_columns(const Tableau& t, std::uint32_t row) {
    return {t.own_columns.data() + t.own_start[row], t.own_start[row + 1] - t.own_start[row]};
}

Span own_rows(const Tableau& t, std::uint32_t column) {
    return {t.column_rows.data() + t.column_start[column], t.column_start[column + 1] - t.column_start[column]};
}

bool marked(const Tableau& t, std::uint32_t row, std::uint32_t column) {
    const Span own = own_columns(t, row);
    return std::binary_search(own.begin(), own.end(), column) || contains(t.added, row, column);
}

std::size_t rows_marked(const Tableau& t, std::uint32_t column) {
    return own_rows(t, column).size() + t.added_rows[column].size();
}

// The column of `columns` (not empty) marked in the fewest rows.
std::uint32_t rarest_column(const Tableau& t, Span columns) {
    return *std::min_element(columns.begin(), columns.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return rows_marked(t, a) < rows_marked(t, b); });
}

// Calls `visit` on every row marked in `column` until it returns true.
template <typename Visit>
bool any_row(const Tableau& t, std::uint32_t column, Visit visit) {
    for (std::uint32_t row : own_rows(t, column)) {
        if (visit(row)) return true;
    }
    // By index: visiting may add marks, though never to a column it is asked about.
    const std::vector<std::uint32_t>& added = t.added_rows[column];
    for (std::size_t k = 0; k < added.size(); ++k) {
        if (visit(added[k])) return true;
    }
    return false;
}

bool row_has(const Chase& chase, std::uint32_t row, Span columns) {
    return std::all_of(columns.begin(), columns.end(), [&](std::uint32_t c) { return marked(chase.t, row, c); });
}

void mark(Chase& chase, std::uint32_t row, std::uint32_t column) {
    Tableau& t = chase.t;
    const Span own = own_columns(t, row);
    if (std::binary_search(own.begin(), own.end(), column) || !insert(t.added, row, column)) return;
    t.added_columns[row].push_back(column);
    t.added_rows[column].push_back(row);
    if (own.size() + t.added_columns[row].size() == t.columns) chase.full_row = true;
    chase.events.emplace_back(row, column);
}

void apply(Chase& chase, std::uint32_t rule, std::uint32_t row) {
    for (std::uint32_t c : chase.rules.rhs[rule]) mark(chase, row, c);
}

// Whether some row other than `row` holds all of `columns`.
bool other_row_has(const Chase& chase, std::uint32_t row, Span columns) {
    if (columns.empty()) return chase.t.rows >= 2;
    return any_row(chase.t, rarest_column(chase.t, columns),
                   [&](std::uint32_t other) { return other != row && row_has(chase, other, columns); });
}

// For `row` marked on all of the rule's left side: whether another row joins it to pass
// the right test, that is, holds the left side and every right-side column `row` lacks.
bool has_partner(Chase& chase, std::uint32_t rule, std::uint32_t row) {
    Columns& needed = chase.needed;
    const Span lhs = chase.rules.lhs[rule];
    needed.assign(lhs.begin(), lhs.end());
    for (std::uint32_t c : chase.rules.rhs[rule]) {
        if (!marked(chase.t, row, c)) needed.push_back(c);
    }
    return other_row_has(chase, row, needed);
}

// Whether any two rows pass both tests of `rule`. Both rows of such a pair hold every
// left-side column and one of them the first right-side one, so either list of rows
// holds a row of every passing pair: the shorter is searched.
bool some_pair_passes(Chase& chase, std::uint32_t rule) {
    const Span lhs = chase.rules.lhs[rule];
    std::uint32_t rarest = rarest_column(chase.t, chase.rules.rhs[rule]);
    if (!lhs.empty()) {
        const std::uint32_t left = rarest_column(chase.t, lhs);
        if (rows_marked(chase.t, left) < rows_marked(chase.t, rarest)) rarest = left;
    }
    return any_row(chase.t, rarest,
                   [&](std::uint32_t row) { return row_has(chase, row, lhs) && has_partner(chase, rule, row); });
}

void set_active(Chase& chase, std::uint32_t rule) {
    if (!chase.rules.activate(rule)) return;
    for (std::uint32_t c : chase.rules.lhs[rule]) chase.active_groups[c].push_back(chase.rules.group[rule]);
}

// Applies every active rule of group `g` to `row` when the row holds their left side.
void apply_group(Chase& chase, std::uint32_t g, std::uint32_t row) {
    if (!row_has(chase, row, chase.rules.group_lhs(g))) return;
    for (std::uint32_t rule = chase.rules.first_active[g]; rule != no_rule; rule = chase.rules.next_active[rule]) {
        apply(chase, rule, row);
    }
}

void activate(Chase& chase, std::uint32_t rule) {
    set_active(chase, rule);
    // Open rows receive the right side when they are closed.
    const Span lhs = chase.rules.lhs[rule];
    if (lhs.empty()) {
        for (std::uint32_t row = 0; row < chase.closed_rows && !too_dense(chase); ++row) apply(chase, rule, row);
        return;
    }
    // `rarest` is not on the right side, so its rows do not change meanwhile.
    any_row(chase.t, rarest_column(chase.t, lhs), [&](std::uint32_t row) {
        if (row < chase.closed_rows && row_has(chase, row, lhs)) apply(chase, rule, row);
        return too_dense(chase);
    });
}

void on_mark(Chase& chase, std::uint32_t row, std::uint32_t column) {
    for (std::uint32_t g : chase.active_groups[column]) apply_group(chase, g, row);
    for (const Span rules : {chase.rules.lhs_of[column], chase.rules.rhs_of[column]}) {
        for (std::uint32_t rule : rules) {
            if (!chase.rules.active[rule] && row_has(chase, row, chase.rules.lhs[rule]) &&
                has_partner(chase, rule, row)) {
                activate(chase, rule);
            }
        }
    }
}

void close_row(Chase& chase, std::uint32_t row) {
    chase.closed_rows = row + 1;
    // Marks made from here on are events of their own. Each left side once per row.
    for (std::uint32_t c : own_columns(chase.t, row)) {
        for (std::uint32_t g : chase.active_groups[c]) {
            if (chase.visited[g] == row + 1) continue;
            chase.visited[g] = row + 1;
            apply_group(chase, g, row);
        }
    }
}

}  // namespace

Outcome sparse_chase(Tableau& t, Rules& rules, Until until) {
    const std::size_t dense_bytes = ((t.rows + 63) / 64) * t.columns * 8;
    // What an added mark costs: its hash slot at half load, and its places in two lists;
    // the sparse form gives way at a quarter of what the bits will take, so that both
    // together stay near one bit per cell.
    constexpr std::size_t mark_bytes = 32;
    constexpr std::size_t share = 4;
    Chase chase{t,
                rules,
                std::vector<std::vector<std::uint32_t>>(t.columns),
                std::vector<std::uint32_t>(rules.groups(), 0),
                0,
                {},
                {},
                false,
                t.stays_sparse ? std::numeric_limits<std::size_t>::max() : dense_bytes / mark_bytes / share};
    const auto stop = [&] {
        if (too_dense(chase)) return Outcome::too_dense;
        if (until == Until::full_row && chase.full_row) return Outcome::full_row;
        return Outcome::done;
    };
    // With every row open, activating marks nothing yet.
    for (std::uint32_t rule = 0; rule < rules.size(); ++rule) {
        if (some_pair_passes(chase, rule)) set_active(chase, rule);
    }
    for (std::size_t row = 0; row < t.rows; ++row) {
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

}  // namespace lossless::marking
