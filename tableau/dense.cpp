// The marking test on one bit per cell, 64 rows to a word, each column's words together.
//
// Rounds: the dependencies that turned active are applied to every block of 64 rows,
// and the tableau is closed again under all active dependencies, a column at a time, in
// the blocks where its word changed. Then only the dependencies on columns that changed
// are tested again. A row's marks at the end are its closure under the active
// dependencies, as in the sparse form.
//
// Changed columns are taken in sweeps over a topological order of the graph from
// left-side columns to right-side columns: along a chain of n dependencies, a block costs
// n steps in one sweep, not up to 64 n. A column that changes behind the sweep waits for
// the next one, so a sweep takes each column at most once; going back at once instead
// took the columns of a wide cycle twice as often, each of the block's rows entering it
// at another place. The changed columns wait as bits by rank, and the blocks where each
// one changed as bits by block.
//
// Columns on a cycle of rules with one left-side column hold the same marks in every
// row once closed, so they share one column's words, and a sweep takes the cycle at once:
// inside a wide cycle, the columns' rules otherwise carried each row's marks around it
// over several sweeps, against the sweeps' order as often as not. The cycles are found
// again, in O(C + K), once the one-column rules activated since are a quarter of C + K.
//
// Taking a column takes all its changed blocks at once, so a dependency's lists are read
// once per take, not once per block, and the words it reads lie together: closing block
// by block instead read every dependency on a wide cycle once for each of 64 rows.
//
// Cost: a rule is applied to every block once, when it turns active, and tested against
// every block (O(R/64 x its columns) word operations, plus the search for a pair) at
// most once per round in which one of its columns changed; a sweep takes each column,
// in each block, at most once; a take reads its column's R/4096 words of changed
// blocks, and a sweep reads the pending words between the lowest and highest ranks it
// takes. Beside the bits (R x C / 8 bytes), the changed blocks cost C x R / 4096 bytes,
// at least a word per column.
#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>
#include <utility>

#include "base/progress.h"
#include "base/strongly_connected.h"
#include "tableau/marks.h"

namespace lossless::marking {

namespace {

struct Dense {
    Marks& t;
    Rules& rules;
    std::size_t blocks = 0;
    std::size_t block_words = 0;                  // (blocks + 63) / 64
    std::vector<std::uint64_t> pending = {};      // bits by rank: columns changed, not yet taken
    std::vector<std::uint64_t> changed_in = {};   // per column, bits by block: where it changed, not yet taken
    std::vector<std::uint32_t> taken = {};        // scratch: the blocks of the column taken
    std::vector<std::uint32_t> every_block = {};  // 0, 1, ..., blocks - 1
    std::vector<std::uint32_t> hit = {};          // scratch: blocks with rows on a left side
    std::vector<std::uint64_t> rows = {};         // scratch: per block of `hit`, those rows
    // The sweep's place; the pending ranks at or past it lie below `ahead_end`, and those
    // behind it in [behind, behind_end) (`behind` is `none` when there are none).
    std::size_t cursor = 0;
    std::size_t ahead_end = 0;
    std::size_t behind = 0;
    std::size_t behind_end = 0;
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    static constexpr std::uint32_t no_leader = 0xFFFFFFFF;
    std::vector<std::uint32_t> changed = {};  // columns that changed in this round
    std::vector<char> changed_flag = {};      // per column
    std::vector<std::uint32_t> tested = {};   // per dependency: the round it was last tested in
    // Per dependency, its watch (tableau/rules.h) as of its last failed test.
    Waiting waiting = Waiting(rules);
    std::vector<char> seen = {};  // scratch per right-side column, for passes()
    std::uint32_t round = 0;
    std::vector<std::uint32_t> rank = {};    // per column: its place in the topological order, distinct
    std::vector<std::uint32_t> column = {};  // per rank: the column
    // Columns that follow from each other by active rules of one left-side column hold
    // the same marks in every row: they share the words of one of them, their leader.
    std::vector<std::uint32_t> leader = {};  // per column
    FlatLists members = {};                  // per leader: the columns it holds the words of
    std::vector<char> feeds = {};            // per leader: some member is on a left side
    std::size_t one_column_rules = 0;        // active
    std::size_t unmerged = 0;                // of those, activated since the last merge

    std::uint64_t& word(std::size_t block, std::uint32_t column) { return t.bits[leader[column] * blocks + block]; }

    // The rows of `block` that exist.
    std::uint64_t valid(std::size_t block) const {
        const std::size_t used = t.rows - block * 64;
        return used >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
    }

    // Rows of `block` marked on all of `columns`.
    std::uint64_t rows_with(std::size_t block, Span columns) {
        std::uint64_t rows = valid(block);
        for (std::uint32_t c : columns) {
            rows &= word(block, c);
            if (rows == 0) break;
        }
        return rows;
    }
};

// Notes that the leader `column` gained marks: for the next tests, and, where one of its
// members is on a left side, for the sweep.
void note_change(Dense& d, std::uint32_t column) {
    if (!d.changed_flag[column]) {
        d.changed_flag[column] = 1;
        d.changed.push_back(column);
    }
    if (!d.feeds[column]) return;
    const std::uint32_t rank = d.rank[column];
    std::uint64_t& word = d.pending[rank / 64];
    const std::uint64_t bit = std::uint64_t{1} << (rank % 64);
    if ((word & bit) != 0) return;
    word |= bit;
    if (rank >= d.cursor) {
        d.ahead_end = std::max<std::size_t>(d.ahead_end, rank + 1);
    } else {
        d.behind = std::min<std::size_t>(d.behind, rank);
        d.behind_end = std::max<std::size_t>(d.behind_end, rank + 1);
    }
}

// Marks the rule's right side in the rows that hold its left side: `rows[i]` of block
// `blocks[i]`.
void fire(Dense& d, std::uint32_t rule, const std::vector<std::uint32_t>& blocks,
          const std::vector<std::uint64_t>& rows) {
    for (std::uint32_t column : d.rules.rhs[rule]) {
        const std::uint32_t y = d.leader[column];
        std::uint64_t* words = d.t.bits.data() + y * d.blocks;
        std::uint64_t* changed_in = d.changed_in.data() + y * d.block_words;
        bool gained = false;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::uint32_t block = blocks[i];
            if ((rows[i] & ~words[block]) == 0) continue;
            words[block] |= rows[i];
            changed_in[block / 64] |= std::uint64_t{1} << (block % 64);
            gained = true;
        }
        if (gained) note_change(d, y);
    }
}

// The blocks of `blocks` with rows marked on `lhs`, into `d.hit`, and those rows into
// `d.rows`; false when there are none.
bool rows_in(Dense& d, Span lhs, const std::vector<std::uint32_t>& blocks) {
    d.hit.resize(blocks.size());
    d.rows.resize(blocks.size());
    std::size_t hits = 0;
    for (std::uint32_t block : blocks) {
        d.hit[hits] = block;
        d.rows[hits] = d.rows_with(block, lhs);
        hits += d.rows[hits] != 0;
    }
    d.hit.resize(hits);
    d.rows.resize(hits);
    return hits != 0;
}

// The next pending rank of this sweep, or of the next one; none when nothing is pending.
// A sweep reads the pending words from the lowest rank it takes to the highest, not all.
std::size_t next_pending(Dense& d) {
    for (;;) {
        while (d.cursor < d.ahead_end) {
            const std::size_t at = d.cursor / 64;
            const std::uint64_t word = d.pending[at] & (~std::uint64_t{0} << (d.cursor % 64));
            if (word != 0) return at * 64 + static_cast<std::size_t>(std::countr_zero(word));
            d.cursor = (at + 1) * 64;
        }
        if (d.behind == Dense::none) return Dense::none;
        d.cursor = d.behind;
        d.ahead_end = d.behind_end;
        d.behind = Dense::none;
        d.behind_end = 0;
    }
}

// The blocks where `column` changed since it was last taken, into `d.taken`, ascending.
void take_blocks(Dense& d, std::uint32_t column) {
    d.taken.clear();
    std::uint64_t* words = d.changed_in.data() + column * d.block_words;
    for (std::size_t w = 0; w < d.block_words; ++w) {
        for (std::uint64_t bits = std::exchange(words[w], 0); bits != 0; bits &= bits - 1)
            d.taken.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
}

// Per column, the strongly connected component of the graph of active rules with one
// left-side column.
std::vector<std::uint32_t> cycles_of(const Dense& d) {
    IdLists next;  // per column: the right sides of its active one-column rules
    for (std::uint32_t c = 0; c < d.t.columns; ++c) {
        for (std::uint32_t rule : d.rules.lhs_of[c]) {
            if (!d.rules.active[rule] || d.rules.lhs[rule].size() != 1) continue;
            for (std::uint32_t y : d.rules.rhs[rule]) next.add(y);
        }
        next.end_list();
    }
    return strongly_connected(d.t.columns, [&](std::uint32_t v) { return Successors{next[v]}; }).of;
}

// Gives the columns of each cycle of active one-column rules one leader, the member
// first in the sweeps' order, whose words become the union of theirs: a row marked on
// one column of a cycle is marked on all once closed, so a sweep takes a cycle at once,
// where its rules took its columns one after another, against the sweeps' order as
// often as not. The blocks where the union adds rows count as changed.
void merge_cycles(Dense& d) {
    d.unmerged = 0;
    const std::vector<std::uint32_t> component = cycles_of(d);
    std::vector<std::uint32_t> first(d.t.columns, Dense::no_leader);  // per component: its leader
    for (std::uint32_t c = 0; c < d.t.columns; ++c) {
        std::uint32_t& lead = first[component[c]];
        if (lead == Dense::no_leader || d.rank[c] < d.rank[lead]) lead = c;
    }
    IdLists by_column;
    for (std::uint32_t c = 0; c < d.t.columns; ++c) {
        by_column.add(first[component[c]]);
        by_column.end_list();
    }
    const IdLists joined = invert(by_column, d.t.columns);
    for (std::uint32_t lead = 0; lead < d.t.columns; ++lead) {
        std::vector<std::uint32_t> olds;
        for (std::uint32_t c : joined[lead]) {
            if (d.leader[c] == c) olds.push_back(c);
        }
        if (olds.size() < 2) continue;
        bool gained = false;
        std::uint64_t* changed_in = d.changed_in.data() + lead * d.block_words;
        for (std::size_t block = 0; block < d.blocks; ++block) {
            std::uint64_t all = 0;
            for (std::uint32_t old : olds) all |= d.t.bits[old * d.blocks + block];
            std::uint64_t added = 0;
            for (std::uint32_t old : olds) added |= all & ~d.t.bits[old * d.blocks + block];
            d.t.bits[lead * d.blocks + block] = all;
            if (added == 0) continue;
            changed_in[block / 64] |= std::uint64_t{1} << (block % 64);
            gained = true;
        }
        for (std::uint32_t c : joined[lead]) d.leader[c] = lead;
        for (std::uint32_t c : joined[lead]) d.feeds[lead] |= d.feeds[c];
        if (gained) note_change(d, lead);
    }
    d.members = std::move(joined);
}

// Applies `fresh` to every block, then closes the tableau again under all active rules.
void close_all(Dense& d, const std::vector<std::uint32_t>& fresh) {
    // Past every rank, so that the first sweep starts at the lowest one pending.
    d.cursor = d.pending.size() * 64;
    d.ahead_end = 0;
    d.behind = Dense::none;
    d.behind_end = 0;
    for (std::uint32_t rule : fresh) {
        if (d.rules.lhs[rule].size() == 1) ++d.one_column_rules, ++d.unmerged;
    }
    // Merging costs O(C + rules): only once the rules it would add are a share of that.
    if (d.unmerged > 0 && 4 * d.unmerged >= d.t.columns + d.one_column_rules) merge_cycles(d);
    for (std::uint32_t rule : fresh) {
        if (rows_in(d, d.rules.lhs[rule], d.every_block)) fire(d, rule, d.hit, d.rows);
    }
    for (std::size_t rank = next_pending(d); rank != Dense::none; rank = next_pending(d)) {
        d.pending[rank / 64] &= ~(std::uint64_t{1} << (rank % 64));
        d.cursor = rank + 1;
        const std::uint32_t leader = d.column[rank];
        take_blocks(d, leader);
        for (std::uint32_t column : d.members[leader]) {
            for (std::uint32_t g : d.rules.group_lhs_of[column]) {
                const std::uint32_t first = d.rules.first_active[g];
                if (first == no_rule || !rows_in(d, d.rules.group_lhs(g), d.taken)) continue;
                for (std::uint32_t rule = first; rule != no_rule; rule = d.rules.next_active[rule])
                    fire(d, rule, d.hit, d.rows);
            }
        }
    }
}

// Whether some block's rows marked on the left side, other than `row` of `block`, are
// marked on all of `needed` too.
bool other_row_has(Dense& d, Span lhs, const Columns& needed, std::size_t block, std::uint64_t row) {
    for (std::size_t b = 0; b < d.blocks; ++b) {
        std::uint64_t rows = d.rows_with(b, lhs);
        for (std::uint32_t c : needed) rows &= d.word(b, c);
        if (b == block) rows &= ~row;
        if (rows != 0) return true;
    }
    return false;
}

// Whether two rows pass both tests of `rule`: both marked on the left side, and each
// right-side column marked in one of them; if not, sets `watch`.
bool passes(Dense& d, std::uint32_t rule, std::uint32_t& watch) {
    const Span lhs = d.rules.lhs[rule];
    const Span rhs = d.rules.rhs[rule];
    std::uint64_t count = 0;
    bool some_row_complete = false;
    std::fill(d.seen.begin(), d.seen.begin() + static_cast<std::ptrdiff_t>(rhs.size()), 0);
    for (std::size_t b = 0; b < d.blocks; ++b) {
        const std::uint64_t rows = d.rows_with(b, lhs);
        if (rows == 0) continue;
        count += static_cast<std::uint64_t>(std::popcount(rows));
        std::uint64_t lacking = 0;
        for (std::size_t k = 0; k < rhs.size(); ++k) {
            const std::uint64_t cell = d.word(b, rhs[k]);
            lacking |= rows & ~cell;
            if ((rows & cell) != 0) d.seen[k] = 1;
        }
        if ((rows & ~lacking) != 0) some_row_complete = true;
    }
    watch = watch_any;
    if (count < 2) {
        watch = watch_left;
        return false;
    }
    if (some_row_complete) return true;  // with any other row marked on the left side
    for (std::size_t k = 0; k < rhs.size(); ++k) {
        if (d.seen[k]) continue;
        watch = rhs[k];  // no pair covers this column
        return false;
    }
    // Every row lacks some right-side column: look for one whose gaps another fills.
    Columns gaps;
    for (std::size_t b = 0; b < d.blocks; ++b) {
        for (std::uint64_t rows = d.rows_with(b, lhs); rows != 0; rows &= rows - 1) {
            const std::uint64_t row = rows & -rows;
            gaps.clear();
            for (std::uint32_t y : rhs) {
                if ((d.word(b, y) & row) == 0) gaps.push_back(y);
            }
            if (other_row_has(d, lhs, gaps, b, row)) return true;
        }
    }
    return false;
}

// Tests `index` unless it is active or was tested this round; true when it tests it.
bool test(Dense& d, std::uint32_t index, std::vector<std::uint32_t>& fresh) {
    if (d.rules.active[index] || d.tested[index] == d.round) return false;
    d.tested[index] = d.round;
    std::uint32_t watch = watch_any;
    if (passes(d, index, watch)) {
        d.rules.activate(index);
        fresh.push_back(index);
    } else {
        d.waiting.wait(index, watch);
    }
    return true;
}

// The columns in an order where, outside cycles, a rule's left-side columns come before
// its right-side ones: the strongly connected components of the graph of the columns
// and one node per rule (left-side columns -> rule -> right-side columns).
std::vector<std::uint32_t> topological_order(const Rules& rules, std::size_t columns) {
    const auto nodes = static_cast<std::uint32_t>(columns);
    const Components found = strongly_connected(columns + rules.size(), [&](std::uint32_t v) {
        return v < columns ? Successors{rules.lhs_of[v], nodes} : Successors{rules.rhs[v - columns]};
    });
    // Components come out sinks first. Within one, columns go in the order the search
    // found them, which follows its rules: a ring taken against the columns' own order
    // would move every mark one step a sweep.
    std::vector<std::uint32_t> by_rank(columns);
    for (std::uint32_t c = 0; c < columns; ++c) by_rank[c] = c;
    std::sort(by_rank.begin(), by_rank.end(), [&](std::uint32_t a, std::uint32_t b) {
        return found.of[a] != found.of[b] ? found.of[a] > found.of[b] : found.found[a] < found.found[b];
    });
    return by_rank;
}

}  // namespace

void dense_chase(Marks& t, Rules& rules) {
    const std::size_t count = rules.size();
    std::size_t widest = 0;
    for (std::size_t rule = 0; rule < count; ++rule) widest = std::max(widest, rules.rhs[rule].size());
    Dense d{t, rules, (t.rows + 63) / 64};
    d.block_words = (d.blocks + 63) / 64;
    d.pending.assign((t.columns + 63) / 64, 0);
    d.changed_in.assign(t.columns * d.block_words, 0);
    d.every_block.resize(d.blocks);
    std::iota(d.every_block.begin(), d.every_block.end(), 0);
    d.changed_flag.assign(t.columns, 0);
    d.tested.assign(count, 0);
    d.seen.assign(widest, 0);
    d.round = 1;
    d.column = topological_order(rules, t.columns);
    d.rank.resize(t.columns);
    for (std::uint32_t r = 0; r < t.columns; ++r) d.rank[d.column[r]] = r;
    d.leader.resize(t.columns);
    d.feeds.resize(t.columns);
    for (std::uint32_t c = 0; c < t.columns; ++c) {
        d.leader[c] = c;
        d.members.add(c);
        d.members.end_list();
        d.feeds[c] = !rules.group_lhs_of[c].empty();
    }
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (rules.active[index]) fresh.push_back(index);
    }
    for (std::uint32_t index = 0; index < count; ++index) test(d, index, fresh);
    Progress progress;
    while (!fresh.empty()) {
        progress.rules_on += fresh.size();
        close_all(d, fresh);
        fresh.clear();
        progress.round = d.round;
        tell_progress(progress);
        ++d.round;
        for (std::uint32_t leader : d.changed) {
            d.changed_flag[leader] = 0;
            for (std::uint32_t column : d.members[leader]) {
                for (std::uint32_t index : rules.lhs_of[column]) test(d, index, fresh);
                d.waiting.on_change(column, [&](std::uint32_t index) { return test(d, index, fresh); });
            }
        }
        d.changed.clear();
    }
    // Each member gets its leader's words back.
    for (std::uint32_t c = 0; c < t.columns; ++c) {
        const std::uint32_t lead = d.leader[c];
        if (lead != c) std::copy_n(t.bits.begin() + lead * d.blocks, d.blocks, t.bits.begin() + c * d.blocks);
    }
}

}  // namespace lossless::marking
