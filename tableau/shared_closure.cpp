// Closing rows: alone within a budget, or through the shared nodes and the memo
// (shared_engine.h).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/strongly_connected.h"
#include "tableau/shared_engine.h"

namespace lossless::marking::shared {

// A node of `parent`'s columns and delta_'s.
std::uint32_t Engine::new_node(std::uint32_t parent) {
    Marks& m = m_;
    if (m.nodes.size() >= none - 1) throw std::length_error("too many sets of marks");
    std::sort(delta_.begin(), delta_.end());
    const Node& above = m.nodes[parent];
    const auto size = static_cast<std::uint32_t>(above.size + delta_.size());
    m.nodes.push_back({parent, size, m.deltas.size(), static_cast<std::uint32_t>(delta_.size()), above.depth + 1});
    m.deltas.insert(m.deltas.end(), delta_.begin(), delta_.end());
    return static_cast<std::uint32_t>(m.nodes.size() - 1);
}

// A node of `parent`'s columns and delta_'s, the one made this round if it is the same:
// rows that gain the same marks alone (every row of a star) keep one set between them,
// not one each, and so do nodes brought up onto one successor with the same delta (the
// nodes of rows a0,e_k that each gained z in an earlier round, beside a chain, become
// one, where each was brought up every round after). O(|delta|) expected, as making the
// node is.
std::uint32_t Engine::kept_node(std::uint32_t parent, bool alone) {
    std::sort(delta_.begin(), delta_.end());
    const std::uint64_t key = seeded_hash(seeded_hash(delta_) ^ parent ^ (alone ? 0 : std::uint64_t{1} << 40));
    const auto same = [&](std::uint32_t kept) {
        const Node& node = m_.nodes[kept];
        const Span delta = delta_of(m_, kept);
        return node.parent == parent && node.alone == alone &&
               std::equal(delta.begin(), delta.end(), delta_.begin(), delta_.end());
    };
    return alone_nodes_.find_or_make(key, same, [&] {
        const std::uint32_t node = new_node(parent);
        m_.nodes[node].alone = alone;
        return node;
    });
}

// The memo's closure of `y` alone, for a closure from `from` that reached `y` to go on
// from, with `from`'s columns added: rows whose small closures each reach one wide
// closure (every column upstream of a large cycle) then share it, where each would keep
// a copy on top of its own. Only when it is at least twice `from`'s size, so that
// walking `from`'s columns costs no more than the copy it saves.
std::uint32_t Engine::base_jump(std::uint32_t from, std::uint32_t y) const {
    if (base_ == none || from == base_) return none;
    const std::uint32_t known = memo_.find(base_, component_[y]);
    if (known == none || m_.nodes[known].size < 2 * std::size_t{m_.nodes[from].size}) return none;
    return known;
}

// The closure of `from` (closed) with `column` (or, given none, of no column at all).
std::uint32_t Engine::extend(std::uint32_t from, std::uint32_t column) {
    start_closure();
    const auto member = [&](std::uint32_t y) { return columns_.has(y) || in_node(m_, from, y); };
    bool derived = false;
    std::uint32_t known = none;  // a node this closure holds, from the memo
    bool known_lacks_from = false;
    const auto add = [&](std::uint32_t y) {
        if (member(y)) return;
        reach(y);
        if (!derived) return;
        note_change(y);
        // The closure holds the memo's node for `y`; go on from there.
        if (known == none && column != none && jumps_ < 64) {
            known = memo_.find(from, component_[y]);
            if (known == none) known = base_jump(from, y), known_lacks_from = known != none;
        }
        if (known != none) queue_.clear();
    };
    if (column == none) {
        derived = true;
        for (std::uint32_t g : empty_lhs_) {
            std::size_t unbounded = std::numeric_limits<std::size_t>::max();
            fire(g, add, unbounded);
        }
    } else {
        // Rows reach this node through any column of `column`'s component: for those
        // whose scheme lists another, `column` is a new mark.
        derived = component_size_[component_[column]] > 1;
        add(column);
        derived = true;
    }
    close_queue(member, add, std::numeric_limits<std::size_t>::max());
    if (known == none) return delta_.empty() ? from : new_node(from);
    // Each jump nests one more closure, so their depth is bounded.
    std::vector<std::uint32_t> found = delta_;
    if (known_lacks_from) {
        for (std::uint32_t n = from; n != 0; n = m_.nodes[n].parent) {
            const Span delta = delta_of(m_, n);
            found.insert(found.end(), delta.begin(), delta.end());
        }
    }
    ++jumps_;
    for (std::uint32_t c : found) {
        if (!in_node(m_, known, c)) known = step(known, c);
    }
    --jumps_;
    return known;
}

// The node of `from` (closed) with `column`, from the memo or made.
std::uint32_t Engine::step(std::uint32_t from, std::uint32_t column) {
    std::uint32_t next = memo_.find(from, component_[column]);
    if (next == none) {
        next = extend(from, column);
        memo_.insert(from, component_[column], next);
    }
    return next;
}

// Closes `row` (not full) alone from its marks, within a budget of its scheme's width
// for all the marks it gained alone; false past it. A row that gains more shares its
// closure with rows like it, and never keeps a long chain of nodes of its own.
bool Engine::close_alone(std::uint32_t row, const std::vector<std::uint32_t>& seeds) {
    Marks& m = m_;
    const std::uint32_t before = m.node[row];
    start_closure();
    const std::size_t own = m.own[row].size();
    const std::size_t gained = m.count[row] - own;
    if (gained >= 64 + 8 * own) return false;
    std::size_t budget = 64 + 8 * own - gained;
    const auto member = [&](std::uint32_t y) { return columns_.has(y) || marked(m, row, y); };
    const auto add = [&](std::uint32_t y) {
        if (member(y)) return;
        reach(y);
    };
    for (std::uint32_t g : seeds) {
        if (!fire(g, add, budget)) return false;
    }
    if (delta_.size() > budget || !close_queue(member, add, budget - delta_.size())) return false;
    for (std::uint32_t y : delta_) note_change(y);
    if (delta_.empty()) return true;
    place_row(row, kept_node(before, true));
    m.count[row] += static_cast<std::uint32_t>(delta_.size());
    return true;
}

// The closure of no column, as a node of its own even when it holds none: partial rows
// whose rare columns add nothing sit on it, and a rule with no left side that passes
// later brings it up (the root is never brought up), and those rows with it.
std::uint32_t Engine::base_node() {
    const std::uint32_t base = extend(0, none);
    if (base != 0) return base;
    delta_.clear();
    return new_node(0);
}

// Whether the closure of `node` (closed) with the columns of `rare` adds at most `budget`
// columns besides those, within as much work; if so they are in delta_.
bool Engine::adds_within(std::uint32_t node, Span rare, std::size_t budget) {
    start_closure();
    const auto member = [&](std::uint32_t y) { return columns_.has(y) || in_node(m_, node, y); };
    for (std::uint32_t c : rare) {
        if (member(c)) continue;
        columns_.set(c);
        queue_.push_back(c);
    }
    const bool within = close_queue(
        member,
        [&](std::uint32_t y) {
            if (member(y)) return;
            reach(y);
        },
        budget);
    return within && delta_.size() <= budget;
}

// Where the columns of `rare` (most frequent first) lead too far together: walks those
// of the first few that lead far alone through the memo from `node`, and returns the
// node reached, with delta_ holding what the rest add on top of it (adds_within); none
// if they still lead far. A frequent column whose closure grows each round (a0 in rows
// a0,u_i,v_j,w_k beside a chain a_k->a_k+1) is then shared through the memo, and the
// columns that add little (u_i->x) go on top, so that all those rows share one node. At
// most a few closures within `budget` each.
std::uint32_t Engine::walk_far(std::uint32_t node, Span rare, std::size_t budget) {
    constexpr std::size_t tries = 8;
    std::vector<std::uint32_t>& far = rows_[1];
    far.clear();
    for (std::size_t k = 0; k < rare.size() && k < tries; ++k) {
        if (!adds_within(node, rare.subspan(k, 1), budget)) far.push_back(rare[k]);
    }
    if (far.empty() || far.size() == rare.size()) return none;
    for (std::uint32_t c : far) {
        if (!in_node(m_, node, c)) node = step(node, c);
    }
    return adds_within(node, rare, budget) ? node : none;
}

// The node of `row`, a partial row, once adds_within(node, its rare columns) put in
// delta_ what they add (within a budget: rare columns that lead far are better walked
// through the memo, where rows that reach the same columns share the walk): `node` with
// those columns some rule has on its left side, shared with the rows whose rare columns
// add the same, while the sinks stay beside it with the row's. Rows a0,e_k that gain z_k
// in round k (by a_k,e_k->z_k) then stand on one node of a0's closure, where each kept a
// node of its own that every round after brought up.
std::uint32_t Engine::beside_sinks(std::uint32_t row, std::uint32_t node) {
    const Span held = sinks_of(m_, row);
    const auto new_mark = [&](std::uint32_t c) { return !std::binary_search(held.begin(), held.end(), c); };
    delta_.erase(std::partition(delta_.begin(), delta_.end(), new_mark), delta_.end());
    for (std::uint32_t y : delta_) note_change(y);
    const auto leads = [&](std::uint32_t c) { return !rules_.lhs_of[c].empty(); };
    const auto sinks = std::partition(delta_.begin(), delta_.end(), leads);
    Columns& beside = rows_[3];
    beside.assign(sinks, delta_.end());
    delta_.erase(sinks, delta_.end());
    add_sinks(row, beside);
    return delta_.empty() ? node : kept_node(node, false);
}

// Puts `row` on `node`, which holds its scheme's columns but perhaps some of `rare`: the
// row is partial on those it leaves out, and listed under each of them.
void Engine::settle_row(std::uint32_t row, std::uint32_t node, Span rare) {
    Marks& m = m_;
    place_row(row, node);
    bool outside = false;
    for (std::uint32_t c : rare) {
        if (in_node(m, node, c)) continue;
        outside = true;
        link(index_.partial_head[c], row);
    }
    m.count[row] = count_of(m, row, node);
    full_[row] = outside ? partial_row : whole_row;
}

// Closes `row` from its scheme by walking its columns that many schemes list, most
// frequent first, through shared nodes, and then its rare ones on top: its node then
// holds its scheme's columns too, or all but some rare ones.
void Engine::close_shared(std::uint32_t row) {
    Marks& m = m_;
    if (base_ == none) base_ = base_node();
    drop_sinks(row);  // closed from its scheme, it finds them again
    const Span own = m.own[row];
    order_.clear();
    Columns& rare = rows_[0];
    rare.clear();
    for (std::uint32_t c : own) (left_out_[c] ? rare : order_).push_back(c);
    std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) { return rank_[a] < rank_[b]; });
    std::uint32_t node = base_;
    const auto walk = [&](Span columns) {
        for (std::uint32_t c : columns) {
            if (!in_node(m, node, c)) node = step(node, c);
        }
    };
    walk(order_);
    if (!rare.empty()) {
        const std::size_t budget = 16 + 2 * own.size();
        std::uint32_t partial = adds_within(node, rare, budget) ? beside_sinks(row, node) : none;
        if (partial == none) {
            std::sort(rare.begin(), rare.end(), [&](std::uint32_t a, std::uint32_t b) { return rank_[a] < rank_[b]; });
            const std::uint32_t walked = walk_far(node, rare, budget);
            if (walked != none) partial = beside_sinks(row, walked);
        }
        if (partial != none) {
            node = partial;
        } else {
            walk(rare);
        }
    }
    settle_row(row, node, rare);
}

// Closes again the partial row `row`, whose node (brought up to this round's rules) holds
// its scheme's columns but some rare ones: those go on top of that node, as when it was
// first closed, so that rows closed again in different rounds stand on the node their
// other columns share (rows a0,e_k that gain z in round k, beside a chain, all stand on
// one node of a0's closure and z). Walked from the root, as close_shared does, each took
// a copy of a0's closure of its own, brought up every round after. Closed by
// close_shared when the rare columns lead far.
void Engine::close_partial_again(std::uint32_t row) {
    const Marks& m = m_;
    const std::uint32_t node = node_of(m, row);
    Columns& rare = rows_[0];
    rare.clear();
    for (std::uint32_t c : m.own[row]) {
        if (left_out_[c] && !in_node(m, node, c)) rare.push_back(c);
    }
    if (!adds_within(node, rare, 16 + 2 * m.own[row].size())) return close_shared(row);
    settle_row(row, beside_sinks(row, node), rare);
}

// Numbers the columns so that two share a number when each follows from the other by
// active rules with one column on the left: along a ring of such rules, every column
// has the same closure over any node, and the memo is asked once for all of them.
void Engine::number_components() {
    const std::size_t columns = m_.columns;
    unnumbered_ = 0;
    IdLists next;  // per column: the right sides of its active one-column rules
    next.reserve(columns, columns);
    for (std::uint32_t c = 0; c < columns; ++c) {
        for (std::uint32_t g : active_lhs_of_[c]) {
            if (rules_.group_lhs(g).size() != 1) continue;
            for (std::uint32_t rule = rules_.first_active[g]; rule != no_rule; rule = rules_.next_active[rule]) {
                for (std::uint32_t y : rules_.rhs[rule]) next.add(y);
            }
        }
        next.end_list();
    }
    const Components found = strongly_connected(columns, [&](std::uint32_t c) { return Successors{next[c]}; });
    component_.assign(found.of.begin(), found.of.end());
    component_size_.assign(found.count, 0);
    for (std::uint32_t c : found.of) ++component_size_[c];
}

}  // namespace lossless::marking::shared
