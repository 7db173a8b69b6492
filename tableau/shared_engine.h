// Internal to tableau/: the engine of the marking test on the shared form, whose parts
// live in the shared_*.cpp files; shared.cpp runs it (shared_chase, marks.h).
//
// Contract: an Engine is made over the marks of one tableau, in the shared form, and
// the merged rules, and `run` is called once. It activates every rule whose test passes,
// round by round, and leaves each row's marks its scheme's closure under the active
// rules, its node settled (no forwards); or it stops early, as `until` allows, once a row
// is full, or once bits are worth their size (RoundEnd::too_dense: the rules that passed
// are active and the rows are settled, but not yet closed under them, which the dense
// form then finishes). The marks' storage is in shared_nodes.h, the memo in
// shared_memo.h. The parts share the engine's state through its private members; each
// file says which part of the job it does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/progress.h"
#include "tableau/marks.h"
#include "tableau/shared_memo.h"
#include "tableau/shared_nodes.h"

namespace lossless::marking::shared {

// One mark per column (or group) for the current epoch; a new epoch clears them all.
struct Stamps {
    std::vector<std::uint32_t> at;
    std::uint32_t epoch = 0;

    explicit Stamps(std::size_t size) : at(size, 0) {}
    void next() {
        if (++epoch != 0) return;
        std::fill(at.begin(), at.end(), 0);
        epoch = 1;
    }
    bool has(std::uint32_t k) const { return at[k] == epoch; }
    void set(std::uint32_t k) { at[k] = epoch; }
};

// An entry of a list kept as links in one vector: lists that only grow between two full
// reindexings.
struct Link {
    std::uint32_t value;
    std::uint32_t next;
};

// A list of links, with its last one so that lists join in O(1).
struct LinkList {
    std::uint32_t head = 0xFFFFFFFF;
    std::uint32_t tail = 0xFFFFFFFF;
};

// A move of a row to another node this round.
struct Move {
    std::uint32_t row;
    std::uint32_t from;
};

// A node brought up this round, whose rows now hold `to`.
struct Forward {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t rows;
};

// How a row's node stands to its scheme. A row closed alone keeps beside its scheme a
// node of the columns it gained, made for rows closed alone. Otherwise it was closed
// through shared nodes, and its node holds its scheme's columns too (whole), or all but
// some that few rows list (partial): rows that differ only in such a column share a
// node, and are closed again alone when a rule on one of those columns may act.
enum RowKind : char { alone_row = 0, whole_row = 1, partial_row = 2 };

enum class Rows { every, closed_alone };

enum class RoundEnd { carry_on, full_row, too_dense };

// Where the marks are: per column the nodes whose delta holds it and the rows marked on
// it; per node its children and the rows that point at it (a row that moved on is
// skipped). Flat lists as of the last full reindex, and links for what came since.
struct MarkIndex {
    FlatLists column_nodes = {};
    FlatLists children = {};
    FlatLists node_rows = {};
    std::uint32_t indexed_nodes = 0;
    std::vector<std::uint32_t> column_head = {};
    std::vector<std::uint32_t> child_head = {};
    std::vector<std::uint32_t> row_head = {};
    std::vector<Link> links = {};
    // Per column: how many rows hold it; since the last reindex, a bound from above
    // (count_holders).
    std::vector<std::uint64_t> holders = {};
    std::size_t reindex_cost = 0;   // the work of a full reindex, as of the last one
    std::size_t since_reindex = 0;  // the work of the links since
    // Per node: the rows whose node it is now (through forwards too), the rows listed
    // on it, and the nodes forwarded into it since the last reindex that rows are
    // listed on (the list of a node forwarded on joins its successor's).
    std::vector<std::uint32_t> weight = {};
    std::vector<std::uint32_t> direct = {};
    std::vector<LinkList> forwarded = {};
    std::vector<std::uint32_t> visited = {};  // per node: the walk over rows that last saw it
    std::uint32_t walk = 0;
    // Per column: the head of the links to the partial rows that leave it out of their
    // node (a row closed again since is skipped).
    std::vector<std::uint32_t> partial_head = {};
    // Per column: the head of the links to the rows with it among their sinks, and how
    // many sinks the rows hold.
    std::vector<std::uint32_t> sink_head = {};
    std::size_t sink_total = 0;
};

// This round's bringing up of nodes.
struct Upgrades {
    // The nodes to bring up: (node << 32 | group) for the groups activated this round
    // whose left side a node holds (it was found on one of their columns), and per node
    // the round it or a node above it was found in.
    std::vector<std::uint64_t> entry_seeds = {};
    std::vector<std::uint32_t> affected_in = {};
    std::vector<std::uint32_t> affected_nodes = {};
    std::vector<std::uint32_t> path = {};
    std::vector<std::uint32_t> seeds = {};
    // The gains of nodes brought up (the columns their successor adds), as asked for:
    // spans of gain_columns, found through the memo.
    std::vector<std::uint32_t> gain_columns = {};
    std::vector<std::pair<std::size_t, std::size_t>> gain_spans = {};
    std::vector<Forward> forwards = {};  // the nodes brought up
};

class Engine {
public:
    Engine(Marks& m, Rules& rules, Until until);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs the rounds until no rule passes, or until it stops early (above).
    RoundEnd run();

private:
    // The small steps every part takes, and the walks over the rows on a column (below,
    // in this header, so that each part inlines them).
    void link(std::uint32_t& head, std::uint32_t value);
    void note_change(std::uint32_t column);
    void start_closure();
    void reach(std::uint32_t column);
    template <typename Member, typename Add>
    bool close_queue(Member member, Add add, std::size_t budget);
    template <typename Add>
    bool fire(std::uint32_t g, Add add, std::size_t& budget);
    template <typename Visit>
    bool any_row(std::uint32_t column, std::vector<std::uint32_t>& stack, Rows rows, Visit visit);
    template <typename Visit>
    bool rows_below(std::vector<std::uint32_t>& stack, Rows rows, Visit visit);

    // Where the marks are (shared_index.cpp).
    void place_row(std::uint32_t row, std::uint32_t node);
    void forward_into(std::uint32_t n, std::uint32_t up);
    void add_sinks(std::uint32_t row, const std::vector<std::uint32_t>& more);
    void drop_sinks(std::uint32_t row);
    void index_marks();
    std::size_t link_cost() const;
    void count_holders();
    void index_changes();

    // Closing rows (shared_closure.cpp).
    std::uint32_t new_node(std::uint32_t parent);
    std::uint32_t kept_node(std::uint32_t parent, bool alone);
    std::uint32_t base_jump(std::uint32_t from, std::uint32_t y) const;
    std::uint32_t extend(std::uint32_t from, std::uint32_t column);
    std::uint32_t step(std::uint32_t from, std::uint32_t column);
    bool close_alone(std::uint32_t row, const std::vector<std::uint32_t>& seeds);
    std::uint32_t base_node();
    bool adds_within(std::uint32_t node, Span rare, std::size_t budget);
    std::uint32_t walk_far(std::uint32_t node, Span rare, std::size_t budget);
    std::uint32_t beside_sinks(std::uint32_t row, std::uint32_t node);
    void settle_row(std::uint32_t row, std::uint32_t node, Span rare);
    void close_shared(std::uint32_t row);
    void close_partial_again(std::uint32_t row);
    void number_components();

    // Bringing nodes up to a round's rules (shared_upgrade.cpp).
    std::uint32_t fire_seeds(std::uint32_t node, const std::vector<std::uint32_t>& seeds, Span more = {});
    std::uint32_t widen(std::uint32_t up, Span more);
    bool affected(std::uint32_t node) const;
    void seeds_of(std::uint32_t node, std::vector<std::uint32_t>& out) const;
    bool gain_of(std::uint32_t parent, std::uint32_t up, Span& gain);
    std::uint32_t stack(std::uint32_t node, Span gain);
    std::uint32_t upgrade(std::uint32_t node);
    void upgrade_base();
    template <typename Visit>
    void nodes_on(std::uint32_t column, Visit visit);
    void find_affected();
    RoundEnd bring_up_nodes();

    // The rules' tests (shared_tests.cpp).
    std::uint32_t rarest(Span columns) const;
    bool other_row_has(std::uint32_t row, Span columns);
    bool passes(std::uint32_t rule);
    std::uint32_t watch_of(std::uint32_t rule);
    std::optional<bool> passes_on_schemes(std::uint32_t rule);
    void activate(std::uint32_t rule);

    // The rounds (shared_rounds.cpp).
    std::vector<std::uint64_t> rows_to_close();
    void deepest_first(std::span<std::pair<std::uint32_t, std::uint32_t>> rows) const;
    bool worth_bits() const;
    RoundEnd row_closed(std::uint32_t row, std::uint32_t from);
    template <typename Visit>
    void partial_rows_on(Span lhs, std::uint32_t but, Visit visit);
    RoundEnd close_partial_rows();
    RoundEnd run_round(const std::vector<std::uint32_t>& fresh);

    Marks& m_;
    Rules& rules_;
    Until until_;
    std::vector<std::vector<std::uint32_t>> active_lhs_of_;  // per column: groups with an active rule
    std::vector<std::uint32_t> empty_lhs_;                   // active groups with no left side
    LargeVector<std::uint32_t> rank_;                        // per column: most frequent first
    // Per column its strongly connected component under the active one-column rules as
    // last numbered: finer than the current ones, which is all the memo needs.
    LargeVector<std::uint32_t> component_;
    LargeVector<std::uint32_t> component_size_;  // per component
    std::size_t unnumbered_ = 0;                 // active one-column rules since
    std::size_t one_column_rules_ = 0;           // active ones in all
    LargeVector<char> changed_flag_;             // per column
    std::vector<std::uint32_t> changed_ = {};    // the columns that gained marks this round
    // Per row, how its node stands to its scheme (a RowKind).
    LargeVector<char> full_;
    LargeVector<std::uint32_t> tested_;  // per rule: the round it was last tested in
    Waiting waiting_;                    // per rule: watch_of its last failed test
    std::uint32_t round_ = 1;
    Progress progress_ = {};                        // what tell_progress says once a round
    std::vector<std::uint32_t> fresh_groups_ = {};  // groups with a rule activated this round
    std::uint32_t round_start_ = 0;                 // the nodes made before this round
    std::vector<Move> moves_ = {};
    // Rows closed again that had gained marks before, and nodes brought up.
    std::size_t again_ = 0;
    LargeVector<std::uint32_t> rechecked_ = {};  // per row: the round its rare columns were last looked at
    std::size_t rare_ = 64;                      // rare_rows
    LargeVector<char> left_out_ = {};            // per column: columns_left_out

    // The closure under way: the columns and groups it reached, its queue and its delta.
    Stamps columns_;
    Stamps groups_;
    std::vector<std::uint32_t> queue_ = {};
    std::vector<std::uint32_t> delta_ = {};
    std::uint32_t jumps_ = 0;  // closures under way that went on from a memo's node
    Memo memo_ = {};
    KeptNodes alone_nodes_ = {};  // the nodes rows closed alone made this round
    std::uint32_t base_ = none;   // the closure of no column

    MarkIndex index_ = {};
    Upgrades upgrades_ = {};

    // Scratch lists, kept to save their allocations.
    std::vector<std::uint32_t> order_ = {};
    std::vector<std::uint32_t> outer_stack_ = {};
    std::vector<std::uint32_t> inner_stack_ = {};
    Columns gaps_ = {};
    Columns needed_ = {};
    std::array<Columns, 4> rows_ = {};  // lists of rows
};

inline void Engine::link(std::uint32_t& head, std::uint32_t value) {
    index_.links.push_back({value, head});
    head = static_cast<std::uint32_t>(index_.links.size() - 1);
}

inline void Engine::note_change(std::uint32_t column) {
    if (changed_flag_[column]) return;
    changed_flag_[column] = 1;
    changed_.push_back(column);
}

inline void Engine::start_closure() {
    columns_.next();
    groups_.next();
    delta_.clear();
    queue_.clear();
}

// Takes `column`, new to the closure under way, into its delta and its queue.
inline void Engine::reach(std::uint32_t column) {
    columns_.set(column);
    delta_.push_back(column);
    queue_.push_back(column);
}

// Takes queued columns until none is left, firing every active group whose left side
// `member` holds through `add`; false once the work passes `budget`.
template <typename Member, typename Add>
bool Engine::close_queue(Member member, Add add, std::size_t budget) {
    std::size_t work = 0;
    while (!queue_.empty()) {
        const std::uint32_t q = queue_.back();
        queue_.pop_back();
        for (std::uint32_t g : active_lhs_of_[q]) {
            if (++work > budget) return false;
            if (groups_.has(g)) continue;
            const Span lhs = rules_.group_lhs(g);
            bool holds = true;
            for (std::uint32_t c : lhs) {
                ++work;
                if (!member(c)) {
                    holds = false;
                    break;
                }
            }
            if (!holds) continue;
            groups_.set(g);
            for (std::uint32_t rule = rules_.first_active[g]; rule != no_rule; rule = rules_.next_active[rule]) {
                work += rules_.rhs[rule].size();
                if (work > budget) return false;
                for (std::uint32_t y : rules_.rhs[rule]) add(y);
            }
        }
    }
    return true;
}

// Fires the active rules of group `g` through `add`; false once their right sides pass
// `budget`.
template <typename Add>
bool Engine::fire(std::uint32_t g, Add add, std::size_t& budget) {
    groups_.set(g);
    for (std::uint32_t rule = rules_.first_active[g]; rule != no_rule; rule = rules_.next_active[rule]) {
        const Span rhs = rules_.rhs[rule];
        if (rhs.size() > budget) return false;
        budget -= rhs.size();
        for (std::uint32_t y : rhs) add(y);
    }
    return true;
}

// Calls `visit` on the rows marked on `column` (a row may come twice), every row or only
// those closed alone, until it returns true.
template <typename Visit>
bool Engine::any_row(std::uint32_t column, std::vector<std::uint32_t>& stack, Rows rows, Visit visit) {
    const Marks& m = m_;
    for (std::uint32_t row : m.own_rows[column]) {
        if (rows == Rows::closed_alone && full_[row]) continue;
        if (visit(row)) return true;
    }
    // Rows with sinks are closed through shared nodes.
    for (std::uint32_t l = index_.sink_head[column]; rows == Rows::every && l != none; l = index_.links[l].next) {
        if (visit(index_.links[l].value)) return true;
    }
    stack.assign(index_.column_nodes[column].begin(), index_.column_nodes[column].end());
    for (std::uint32_t l = index_.column_head[column]; l != none; l = index_.links[l].next)
        stack.push_back(index_.links[l].value);
    return rows_below(stack, rows, visit);
}

// Calls `visit` on the rows on the nodes of `stack` and below them, until it returns
// true.
template <typename Visit>
bool Engine::rows_below(std::vector<std::uint32_t>& stack, Rows rows, Visit visit) {
    const Marks& m = m_;
    // The rows listed on node `n` (a row that moved on is skipped).
    const auto listed = [&](std::uint32_t n) {
        const auto at = [&](std::uint32_t row) { return m.node[row] == n && visit(row); };
        if (n < index_.indexed_nodes && std::any_of(index_.node_rows[n].begin(), index_.node_rows[n].end(), at))
            return true;
        if (n >= index_.row_head.size()) return false;
        for (std::uint32_t l = index_.row_head[n]; l != none; l = index_.links[l].next) {
            if (at(index_.links[l].value)) return true;
        }
        return false;
    };
    // A node's rows are those listed on it and on the nodes forwarded into it; a node
    // may be reached both ways, and is looked at once.
    if (index_.visited.size() < m.nodes.size()) index_.visited.resize(m.nodes.size(), 0);
    if (++index_.walk == 0) std::fill(index_.visited.begin(), index_.visited.end(), 0), index_.walk = 1;
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        if (index_.visited[n] == index_.walk) continue;
        index_.visited[n] = index_.walk;
        // Below a node of rows that hold their schemes, every node is one too.
        if (rows == Rows::closed_alone && !m.nodes[n].alone) continue;
        if (listed(n)) return true;
        if (n < index_.forwarded.size()) {
            for (std::uint32_t l = index_.forwarded[n].head; l != none; l = index_.links[l].next) {
                if (listed(index_.links[l].value)) return true;
            }
        }
        if (n < index_.indexed_nodes) {
            for (std::uint32_t child : index_.children[n]) stack.push_back(child);
        }
        if (n >= index_.child_head.size()) continue;
        for (std::uint32_t l = index_.child_head[n]; l != none; l = index_.links[l].next)
            stack.push_back(index_.links[l].value);
    }
    return false;
}

}  // namespace lossless::marking::shared
