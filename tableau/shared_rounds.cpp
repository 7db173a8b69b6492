// The rounds of the marking test on the shared form (shared_engine.h).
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

// A column listed by at most this many schemes (64, or the square root of the rows) is
// rare, and may be left out of a partial row's node: a rule on it then looks at the
// partial rows that leave it out, at most this many. Rows that differ in a column more
// schemes list each keep a node of their own; with the root, such rows are few.
std::size_t rare_rows(const Marks& m) {
    std::size_t root = 1;
    while ((root + 1) * (root + 1) <= m.rows) ++root;
    return std::max<std::size_t>(64, root);
}

// Per column, whether it may be left out of a partial row's node: it is rare, or it
// stands on the left only of rules with no other column there (or of none). Such a
// column's rules look at the rows that leave it out only when one of them is activated,
// once a group, never for a column gained beside it: rows a0,u_i,v_j,w_k whose u_i->x,
// v_j->x, w_k->x name columns many rows list then share one node, where each kept its
// own and every round brought each up.
LargeVector<char> columns_left_out(const Marks& m, const Rules& rules, std::size_t rare) {
    LargeVector<char> out(m.columns, 0);
    for (std::uint32_t c = 0; c < m.columns; ++c) {
        const Span groups = rules.group_lhs_of[c];
        out[c] = m.own_rows[c].size() <= rare || std::all_of(groups.begin(), groups.end(), [&](std::uint32_t g) {
                     return rules.group_lhs(g).size() == 1;
                 });
    }
    return out;
}

LargeVector<std::uint32_t> frequent_first(const Marks& m) {
    LargeVector<std::uint32_t> by_rank(m.columns);
    for (std::uint32_t c = 0; c < m.columns; ++c) by_rank[c] = c;
    std::stable_sort(by_rank.begin(), by_rank.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m.own_rows[a].size() > m.own_rows[b].size(); });
    LargeVector<std::uint32_t> rank(m.columns);
    for (std::uint32_t r = 0; r < m.columns; ++r) rank[by_rank[r]] = r;
    return rank;
}

// Sorts (row << 32 | group) pairs by row and then group: by counting when they are
// many beside the rows (every row of a star closed alone each round), as a sort per
// round would cost a log factor on top of the round's work.
void sort_by_row(std::vector<std::uint64_t>& pairs, std::size_t rows) {
    if (pairs.size() < 1024 || 4 * pairs.size() < rows) {
        std::sort(pairs.begin(), pairs.end());
        return;
    }
    std::vector<std::uint32_t> start(rows + 1, 0);
    for (std::uint64_t p : pairs) ++start[(p >> 32) + 1];
    for (std::size_t r = 0; r < rows; ++r) start[r + 1] += start[r];
    std::vector<std::uint64_t> sorted(pairs.size());
    for (std::uint64_t p : pairs) sorted[start[p >> 32]++] = p;
    // Within a row, a few groups: sorted in place.
    for (std::size_t k = 0; k < sorted.size();) {
        std::size_t end = k + 1;
        while (end < sorted.size() && (sorted[end] >> 32) == (sorted[k] >> 32)) ++end;
        if (end - k > 1)
            std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(k),
                      sorted.begin() + static_cast<std::ptrdiff_t>(end));
        k = end;
    }
    pairs.swap(sorted);
}

// Points every row at the node it holds now and counts its marks: rows that followed
// their node's forwards, and partial rows, whose rare columns may have been derived.
void settle_rows(Marks& m, const LargeVector<char>& kind) {
    for (std::uint32_t row = 0; row < m.rows; ++row) {
        m.node[row] = node_of(m, row);
        if (kind[row] != alone_row) m.count[row] = count_of(m, row, m.node[row]);
    }
    m.forward.clear();
}

}  // namespace

// The rows closed alone to close this round, ascending: (row << 32 | group) for those
// marked on the left side of each group activated this round.
std::vector<std::uint64_t> Engine::rows_to_close() {
    const Marks& m = m_;
    std::vector<std::uint64_t> pairs;
    for (std::uint32_t g : fresh_groups_) {
        const Span lhs = rules_.group_lhs(g);
        if (lhs.empty()) {
            for (std::uint64_t row = 0; row < m.rows; ++row) {
                if (!full_[row]) pairs.push_back(row << 32 | g);
            }
            continue;
        }
        any_row(rarest(lhs), outer_stack_, Rows::closed_alone, [&](std::uint32_t row) {
            if (row_has(m, row, lhs)) pairs.push_back(std::uint64_t{row} << 32 | g);
            return false;
        });
    }
    sort_by_row(pairs, m.rows);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// Orders `rows` (row, node) by the component furthest up among each row's columns that
// lead somewhere, those furthest down first (components are numbered sinks first);
// stable. A column on no active rule's left side closes to itself, wherever it is
// numbered: rows a_k,d_k of a chain a_k->a_k+1, each d_k alone, go by their a_k. And
// the rare columns count before the frequent ones, which rows walk first and share:
// rows a_k,c,d_k, all with c, go by their a_k too.
void Engine::deepest_first(std::span<std::pair<std::uint32_t, std::uint32_t>> rows) const {
    const auto highest = [&](std::uint32_t row) {
        std::uint32_t top = 0;
        std::uint32_t top_rare = 0;
        for (std::uint32_t c : m_.own[row]) {
            if (active_lhs_of_[c].empty()) continue;
            std::uint32_t& high = left_out_[c] ? top_rare : top;
            high = std::max(high, component_[c] + 1);  // none wraps to 0
        }
        if (top_rare != 0) top = top_rare;
        return top;
    };
    std::vector<std::uint64_t> keyed;
    keyed.reserve(rows.size());
    for (std::size_t j = 0; j < rows.size(); ++j) keyed.push_back(std::uint64_t{highest(rows[j].first)} << 32 | j);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ordered;
    ordered.reserve(rows.size());
    for (std::uint64_t key : keyed) ordered.push_back(rows[static_cast<std::uint32_t>(key)]);
    std::copy(ordered.begin(), ordered.end(), rows.begin());
}

// Whether bits are worth their size: once the sets kept for the rows pass a quarter of
// one bit per cell, the marks are dense, and bits close them with a word per 64 rows
// where sets cost a step per mark. Turning sooner saves the time of building sets the
// bits replace; later, memory. Bits of at most 128 MiB come sooner, at a sixteenth:
// there the time matters more. And once rows that had gained marks were closed again
// more than an eighth of the bits' words times, the time spent pays for writing them:
// rows that share their marks but are all closed again each round (a0,b_k beside a chain
// a_k->a_k+1) cost R steps a round on sets, R / 64 on bits.
bool Engine::worth_bits() const {
    const Marks& m = m_;
    const std::size_t words = m.deltas.size() + m.tries.size() + m.trie_of.size() + index_.sink_total;
    const std::size_t sets = words * sizeof(std::uint32_t) + m.nodes.size() * sizeof(Node);
    constexpr std::size_t cheap_bits = std::size_t{128} << 20;
    if ((m.bits_beyond <= cheap_bits ? 16 : 4) * sets > m.bits_beyond) return true;
    return again_ * 8 > m.bits_beyond / sizeof(std::uint64_t);
}

// Notes that `row`, on node `from` before, was closed, and whether the round stops there.
RoundEnd Engine::row_closed(std::uint32_t row, std::uint32_t from) {
    const Marks& m = m_;
    ++progress_.rows_closed;
    if (m.node[row] != from) moves_.push_back({row, from});
    if (until_ == Until::full_row && m.count[row] == m.columns) return RoundEnd::full_row;
    again_ += from != 0;
    return worth_bits() ? RoundEnd::too_dense : RoundEnd::carry_on;
}

// Calls `visit` on the partial rows that leave a column of `lhs` other than `but` out
// of their node.
template <typename Visit>
void Engine::partial_rows_on(Span lhs, std::uint32_t but, Visit visit) {
    const Marks& m = m_;
    for (std::uint32_t p : lhs) {
        if (p == but) continue;
        for (std::uint32_t l = index_.partial_head[p]; l != none; l = index_.links[l].next) {
            const std::uint32_t row = index_.links[l].value;
            if (full_[row] == partial_row && !in_node(m, node_of(m, row), p)) visit(row);
        }
    }
}

// Closes again, alone, the partial rows a rule may now act on through a rare column of
// theirs that their node lacks: a rule activated this round with such a column on its
// left side, or an active one whose left side also holds a column some node gained this
// round. Every other partial row is closed: its node is, and no rule on its rare columns
// has its left side newly held. Costs at most rare_rows rows per column of those left
// sides, and only rows that are partial on it.
RoundEnd Engine::close_partial_rows() {
    Marks& m = m_;
    std::vector<std::uint32_t> rows;
    // Whether group g's rules would add a mark to `row`.
    const auto acts_on = [&](std::uint32_t row, std::uint32_t g) {
        if (!row_has(m, row, rules_.group_lhs(g))) return false;
        for (std::uint32_t rule = rules_.first_active[g]; rule != no_rule; rule = rules_.next_active[rule]) {
            if (!row_has(m, row, rules_.rhs[rule])) return true;
        }
        return false;
    };
    const auto take = [&](std::uint32_t g) {
        return [&, g](std::uint32_t row) {
            if (rechecked_[row] != round_ && acts_on(row, g)) rows.push_back(row);
        };
    };
    for (std::uint32_t g : fresh_groups_) partial_rows_on(rules_.group_lhs(g), none, take(g));
    for (std::size_t k = 0;; ++k) {
        for (std::uint32_t row : rows) {
            if (rechecked_[row] == round_) continue;
            rechecked_[row] = round_;
            const std::uint32_t from = node_of(m, row);
            close_partial_again(row);
            if (const RoundEnd end = row_closed(row, from); end != RoundEnd::carry_on) return end;
        }
        rows.clear();
        if (k == changed_.size()) return RoundEnd::carry_on;
        const std::uint32_t y = changed_[k];
        for (std::uint32_t g : active_lhs_of_[y]) {
            const Span lhs = rules_.group_lhs(g);
            if (lhs.size() > 1) partial_rows_on(lhs, y, take(g));
        }
    }
}

// Activates `fresh` and closes again the rows marked on one of their left sides, each
// from its marks. Stops when a row is full and that is all that was asked, or as soon as
// bits are worth their size (the rules stay active, so closing every row under them on
// bits finishes the round).
RoundEnd Engine::run_round(const std::vector<std::uint32_t>& fresh) {
    Marks& m = m_;
    ++round_;
    fresh_groups_.clear();
    groups_.next();
    for (std::uint32_t rule : fresh) activate(rule);
    // Numbering costs O(C + rules): only once the rules it would add are a share of that.
    if (unnumbered_ > 0 && 4 * unnumbered_ >= m.columns + one_column_rules_) number_components();
    memo_.clear();
    upgrades_.gain_columns.clear();
    upgrades_.gain_spans.clear();
    alone_nodes_.clear();
    round_start_ = static_cast<std::uint32_t>(m.nodes.size());
    moves_.clear();
    upgrade_base();
    if (const RoundEnd end = bring_up_nodes(); end != RoundEnd::carry_on) return end;
    const std::vector<std::uint64_t> pairs = rows_to_close();
    std::vector<std::uint32_t> seeds;
    // Rows closed through shared nodes go after the others, in row order until one of
    // them walks far (beyond 64 marks, and an eighth of the rows left, which pays for
    // sorting them); the rest then go those whose columns lie furthest down the
    // one-column rules first (components are numbered sinks first), so that a row
    // further up finds the closures of the columns it derives in the memo, where in row
    // order each row of a chain written downwards would walk a tail of its own.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shared;  // (row, its node before)
    // Once most rows of a round fail to close alone, trying the rest alone is waste.
    std::size_t alone = 0;
    std::size_t failed = 0;
    for (std::size_t k = 0; k < pairs.size();) {
        const auto row = static_cast<std::uint32_t>(pairs[k] >> 32);
        seeds.clear();
        for (; k < pairs.size() && (pairs[k] >> 32) == row; ++k) seeds.push_back(static_cast<std::uint32_t>(pairs[k]));
        const std::uint32_t from = m.node[row];
        const bool try_alone = m.rows_alone && failed <= 64 + 2 * alone;
        if (try_alone && close_alone(row, seeds)) {
            ++alone;
        } else {
            failed += try_alone ? 1 : 0;
            shared.emplace_back(row, from);
            continue;
        }
        if (const RoundEnd end = row_closed(row, from); end != RoundEnd::carry_on) return end;
    }
    bool sorted = false;
    for (std::size_t k = 0; k < shared.size(); ++k) {
        const auto [row, from] = shared[k];
        const std::uint32_t before = m.count[row];
        close_shared(row);
        if (const RoundEnd end = row_closed(row, from); end != RoundEnd::carry_on) return end;
        const std::size_t walk = m.count[row] - before;
        const std::size_t left = shared.size() - k - 1;
        constexpr std::size_t long_walk = 64;
        if (sorted || component_.empty() || left < 2 || walk <= long_walk || 8 * walk < left) continue;
        sorted = true;
        // The order follows the rings as numbered last; when one-column rules came since
        // (a chain's, all in this round, fewer than a quarter of C + K), the order is
        // as good as the column ids, and each row walks a tail of its own. Numbering
        // them costs O(C + K), which the walks the order saves pay for; the memo's keys
        // are components, so it starts again.
        if (unnumbered_ > 0 && walk * left >= m.columns + one_column_rules_) {
            number_components();
            memo_.clear();
        }
        deepest_first(std::span(shared).subspan(k + 1));
    }
    if (const RoundEnd end = close_partial_rows(); end != RoundEnd::carry_on) return end;
    memo_.clear();
    index_changes();
    return RoundEnd::carry_on;
}

Engine::Engine(Marks& m, Rules& rules, Until until)
    : m_(m),
      rules_(rules),
      until_(until),
      active_lhs_of_(m.columns),
      rank_(frequent_first(m)),
      component_(m.columns),
      component_size_(m.columns, 1),
      changed_flag_(m.columns, 0),
      full_(m.rows, 0),
      tested_(rules.size(), 0),
      waiting_(rules),
      columns_(m.columns),
      groups_(rules.groups()) {
    for (std::uint32_t c = 0; c < m.columns; ++c) component_[c] = c;
    rechecked_.assign(m.rows, 0);
    rare_ = rare_rows(m);
    left_out_ = columns_left_out(m, rules, rare_);
}

RoundEnd Engine::run() {
    index_marks();
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t rule = 0; rule < rules_.size(); ++rule) {
        const std::optional<bool> decided = passes_on_schemes(rule);
        if (decided ? *decided : passes(rule)) fresh.push_back(rule);
    }
    while (!fresh.empty()) {
        const RoundEnd end = run_round(fresh);
        progress_.round = round_ - 1;
        tell_progress(progress_);
        if (end != RoundEnd::carry_on) {
            settle_rows(m_, full_);
            return end;
        }
        fresh.clear();
        for (std::uint32_t column : changed_) {
            changed_flag_[column] = 0;
            // True when it tests the rule now.
            const auto test = [&](std::uint32_t rule) {
                if (rules_.active[rule] || tested_[rule] == round_) return false;
                tested_[rule] = round_;
                if (passes(rule)) {
                    fresh.push_back(rule);
                } else {
                    waiting_.wait(rule, watch_of(rule));
                }
                return true;
            };
            for (std::uint32_t rule : rules_.lhs_of[column]) test(rule);
            waiting_.on_change(column, test);
        }
        changed_.clear();
    }
    settle_rows(m_, full_);
    return RoundEnd::carry_on;
}

}  // namespace lossless::marking::shared
