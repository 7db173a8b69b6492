// The rules' tests: whether two rows pass both, and what a failed one waits for
// (shared_engine.h).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tableau/shared_engine.h"

namespace lossless::marking::shared {

namespace {

// The rows of `rows` (ascending) that are also in `list` (ascending), into `out`: each
// of the shorter list looked up in the longer, so a frequent column costs a search, not
// a walk over its rows; lists of like length are walked together, O(both).
void keep_common(Span rows, Span list, Columns& out) {
    out.clear();
    const Span shorter = rows.size() <= list.size() ? rows : list;
    const Span longer = rows.size() <= list.size() ? list : rows;
    if (longer.size() <= 16 * shorter.size()) {
        std::size_t j = 0;
        for (std::uint32_t r : shorter) {
            while (j < longer.size() && longer[j] < r) ++j;
            if (j == longer.size()) break;
            if (longer[j] == r) out.push_back(r);
        }
        return;
    }
    for (std::uint32_t r : shorter) {
        if (std::binary_search(longer.begin(), longer.end(), r)) out.push_back(r);
    }
}

}  // namespace

std::uint32_t Engine::rarest(Span columns) const {
    return *std::min_element(columns.begin(), columns.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return index_.holders[a] < index_.holders[b]; });
}

// Whether a row other than `row` holds all of `columns`. Every row at or below a node on
// the rarest column that holds them all does: those are looked at first, so that rows
// on that column's other nodes, which lack another column, are walked only when no
// such node has a row (rows a_k,c,d_k and a_k,a_k+1 that close to tails of one chain,
// where the rule a_k,c->d_k looked through the a_j,a_j+1 rows for one with c).
bool Engine::other_row_has(std::uint32_t row, Span columns) {
    if (columns.empty()) return m_.rows >= 2;
    const std::uint32_t pick = rarest(columns);
    std::vector<std::uint32_t>& stack = inner_stack_;
    stack.clear();
    const auto holding = [&](std::uint32_t n) {
        if (node_has(m_, n, columns)) stack.push_back(n);
    };
    for (std::uint32_t n : index_.column_nodes[pick]) holding(n);
    for (std::uint32_t l = index_.column_head[pick]; l != none; l = index_.links[l].next)
        holding(index_.links[l].value);
    if (rows_below(stack, Rows::every, [&](std::uint32_t other) { return other != row; })) return true;
    return any_row(pick, inner_stack_, Rows::every,
                   [&](std::uint32_t other) { return other != row && row_has(m_, other, columns); });
}

// Whether two rows pass both tests of `rule`. Every passing pair has a row marked on any
// one of the rule's columns, so the rows of a rare one are the candidates; a candidate's
// partner holds the left side and the candidate's gaps on the right.
bool Engine::passes(std::uint32_t rule) {
    const Span lhs = rules_.lhs[rule];
    const Span rhs = rules_.rhs[rule];
    for (std::uint32_t x : lhs) {
        if (index_.holders[x] < 2) return false;
    }
    for (std::uint32_t y : rhs) {
        if (index_.holders[y] == 0) return false;  // no pair covers it
    }
    // A candidate on the right side that lacks the left side costs one look; one on the
    // left side can cost a search for its partner among the left side's rows.
    std::uint32_t pick = rarest(rhs);
    if (!lhs.empty()) {
        const std::uint64_t left = index_.holders[rarest(lhs)];
        if (left * left < index_.holders[pick]) pick = rarest(lhs);
    }
    bool found = false;
    any_row(pick, outer_stack_, Rows::every, [&](std::uint32_t a) {
        if (!row_has(m_, a, lhs)) return false;
        gaps_.clear();
        for (std::uint32_t y : rhs) {
            if (!marked(m_, a, y)) gaps_.push_back(y);
        }
        if (gaps_.empty()) {
            // Any second row on the left side joins it; without one, no row has a partner.
            found = other_row_has(a, lhs);
            return true;
        }
        needed_.assign(lhs.begin(), lhs.end());
        needed_.insert(needed_.end(), gaps_.begin(), gaps_.end());
        found = other_row_has(a, needed_);
        return found;
    });
    return found;
}

// What must change before `rule`, which has just failed its test, can pass, besides a
// column of its left side (the rows holding that side are then others): watch_left
// when fewer than two rows hold the left side, else a column of the right side that no
// row holding the left side holds, else any column (or when more than a few rows hold
// the left side). Rules whose right side gains marks round after round are then not
// tested again each round while their left side is not held twice (rules a_k,e_k->z
// beside a chain, with z gained every round) or while the rows that hold it lack one
// column (p->a_1..a_n, with the a's gained one a round by other rows). A few rows
// looked at, and a look at each for each column of the right side until one is lacked.
std::uint32_t Engine::watch_of(std::uint32_t rule) {
    const Span lhs = rules_.lhs[rule];
    if (lhs.empty()) return watch_any;
    constexpr std::size_t few = 64;
    Columns& holding = rows_[2];
    holding.clear();
    std::size_t looked = 0;
    const bool many = any_row(rarest(lhs), outer_stack_, Rows::every, [&](std::uint32_t row) {
        if (++looked > few) return true;
        if (row_has(m_, row, lhs) && std::find(holding.begin(), holding.end(), row) == holding.end()) {
            holding.push_back(row);
        }
        return false;
    });
    if (many) return watch_any;
    if (holding.size() < 2) return watch_left;
    for (std::uint32_t y : rules_.rhs[rule]) {
        const auto lacks = [&](std::uint32_t row) { return !marked(m_, row, y); };
        if (std::all_of(holding.begin(), holding.end(), lacks)) return y;
    }
    return watch_any;
}

// The first test of `rule`, while every row holds its scheme alone: the rows on X and on
// each column of Y are read from the columns' sorted lists of rows, which lie together,
// where a test per row reads each row's scheme from somewhere else. Undecided (nullopt)
// when X is empty or frequent (the rows on it are not listed), or Y has three or more
// columns and no row on X holds them all.
std::optional<bool> Engine::passes_on_schemes(std::uint32_t rule) {
    const Marks& m = m_;
    const Span lhs = rules_.lhs[rule];
    const Span rhs = rules_.rhs[rule];
    if (lhs.empty()) return std::nullopt;
    for (std::uint32_t x : lhs) {
        if (index_.holders[x] < 2) return false;
    }
    const std::uint32_t first = rarest(lhs);
    constexpr std::size_t listed = 32;
    if (m.own_rows[first].size() > listed) return std::nullopt;
    auto& [x_rows, common, y_rows, on_y] = rows_;
    Span on_x = m.own_rows[first];
    for (std::uint32_t x : lhs) {
        if (x == first) continue;
        keep_common(on_x, m.own_rows[x], common);
        x_rows.swap(common);
        on_x = x_rows;
        if (on_x.size() < 2) return false;
    }
    // The rows on X that hold every column of Y so far.
    Span all_y = on_x;
    for (std::uint32_t y : rhs) {
        keep_common(on_x, m.own_rows[y], on_y);
        if (on_y.empty()) return false;  // no row on X holds y
        keep_common(all_y, on_y, common);
        y_rows.swap(common);
        all_y = y_rows;
    }
    // A row on X holding Y joins any other; without one, two rows each lacking the
    // other's column of a two-column Y do.
    if (!all_y.empty() || rhs.size() <= 2) return true;
    return std::nullopt;
}

void Engine::activate(std::uint32_t rule) {
    const std::uint32_t g = rules_.group[rule];
    if (rules_.lhs[rule].size() == 1) ++unnumbered_, ++one_column_rules_;
    if (!groups_.has(g)) groups_.set(g), fresh_groups_.push_back(g);
    if (!rules_.activate(rule)) return;
    ++progress_.rules_on;
    const Span lhs = rules_.group_lhs(g);
    if (lhs.empty()) empty_lhs_.push_back(g);
    for (std::uint32_t c : lhs) active_lhs_of_[c].push_back(g);
}

}  // namespace lossless::marking::shared
