// Bringing the nodes that hold a left side of a round's new rules up to them, each once
// for all its rows (shared_engine.h).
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

constexpr std::uint32_t upgrade_key = none;  // the memo's column for an upgrade

constexpr std::uint32_t gain_key = none - 1;  // the memo's column for a node's gain

}  // namespace

// The closure of `node` (closed under the rules active before this round) with `more`
// under the active rules, where `seeds` are the groups activated this round that it
// holds: only `more`, their right sides and what follows from them are new.
std::uint32_t Engine::fire_seeds(std::uint32_t node, const std::vector<std::uint32_t>& seeds, Span more) {
    start_closure();
    const auto member = [&](std::uint32_t y) { return columns_.has(y) || in_node(m_, node, y); };
    const auto add = [&](std::uint32_t y) {
        if (member(y)) return;
        reach(y);
        note_change(y);
    };
    for (std::uint32_t c : more) add(c);
    std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    for (std::uint32_t g : seeds) fire(g, add, unbounded);
    close_queue(member, add, unbounded);
    return delta_.empty() ? node : kept_node(node, false);
}

// The closure of `up` (closed) with `more`, columns the rows to come already hold.
std::uint32_t Engine::widen(std::uint32_t up, Span more) {
    start_closure();
    const auto member = [&](std::uint32_t y) { return columns_.has(y) || in_node(m_, up, y); };
    const auto take = [&](std::uint32_t y) {
        if (member(y)) return false;
        reach(y);
        return true;
    };
    for (std::uint32_t c : more) take(c);
    close_queue(
        member,
        [&](std::uint32_t y) {
            if (take(y)) note_change(y);
        },
        std::numeric_limits<std::size_t>::max());
    return delta_.empty() ? up : kept_node(up, false);
}

// Whether `node` holds the left side of a rule activated this round, as found at the
// round's start (tableau nodes, not those made for rows closed alone).
bool Engine::affected(std::uint32_t node) const {
    return node < upgrades_.affected_in.size() && upgrades_.affected_in[node] == round_;
}

// The groups activated this round found held by `node` through a column of its delta:
// with its parent's, every one whose left side it holds.
void Engine::seeds_of(std::uint32_t node, std::vector<std::uint32_t>& out) const {
    out.clear();
    const auto first =
        std::lower_bound(upgrades_.entry_seeds.begin(), upgrades_.entry_seeds.end(), std::uint64_t{node} << 32);
    for (auto it = first; it != upgrades_.entry_seeds.end() && (*it >> 32) == node; ++it) {
        out.push_back(static_cast<std::uint32_t>(*it));
    }
}

// The columns `up`, the node `parent` was brought up to this round, holds beyond
// `parent`, once per round; false if they are not found on `up`'s way up through the
// nodes made this round (never, as upgrades are made, but then the caller widens). Costs
// the deltas on that way: the work that brought `parent` up.
bool Engine::gain_of(std::uint32_t parent, std::uint32_t up, Span& gain) {
    std::uint32_t at = memo_.find(parent, gain_key);
    if (at == none) {
        const std::size_t start = upgrades_.gain_columns.size();
        for (std::uint32_t q = up; q >= round_start_; q = m_.nodes[q].parent) {
            for (std::uint32_t c : delta_of(m_, q)) {
                if (!in_node(m_, parent, c)) upgrades_.gain_columns.push_back(c);
            }
        }
        at = static_cast<std::uint32_t>(upgrades_.gain_spans.size());
        upgrades_.gain_spans.emplace_back(start, upgrades_.gain_columns.size() - start);
        memo_.insert(parent, gain_key, at);
    }
    const auto [start, size] = upgrades_.gain_spans[at];
    gain = Span(upgrades_.gain_columns.data() + start, size);
    return size == m_.nodes[up].size - m_.nodes[parent].size;
}

// The closure of `node` (closed before this round) with `gain`, the columns its parent
// gained this round, under this round's rules: as `widen` on the parent's successor
// would, but as a child of `node`, so that a node whose delta is wider than what its
// parent gained is not copied (a row's node that gains a column of its own each round
// beside a chain would be copied each round, quadratic in all).
std::uint32_t Engine::stack(std::uint32_t node, Span gain) {
    seeds_of(node, upgrades_.seeds);
    return fire_seeds(node, upgrades_.seeds, gain);
}

// The node of `node`'s columns (closed before this round) under this round's rules, once
// for all the rows on it. When its parent holds a new rule's left side too, the parent is
// brought up first (once for all its children) and the node's delta put on top, where
// it is hash-consed with any node made so this round (nodes that gained the same columns
// in different rounds then become one), or the parent's gain on the node where the delta
// is more than four times wider (plus four): copying that each round would cost more
// than the gain; otherwise the new rules it holds fire on it. Walks up without
// recursion, however deep.
std::uint32_t Engine::upgrade(std::uint32_t node) {
    std::vector<std::uint32_t>& path = upgrades_.path;
    path.clear();
    for (std::uint32_t n = node; memo_.find(n, upgrade_key) == none; n = m_.nodes[n].parent) {
        path.push_back(n);
        const std::uint32_t parent = m_.nodes[n].parent;
        if (parent == 0 || !affected(parent)) break;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const std::uint32_t n = *it;
        const std::uint32_t parent = m_.nodes[n].parent;
        const std::uint32_t up = parent != 0 && affected(parent) ? memo_.find(parent, upgrade_key) : parent;
        std::uint32_t done = n;
        if (up != parent) {
            Span gain;
            const bool less = 4 * std::size_t{m_.nodes[up].size - m_.nodes[parent].size} + 4 < m_.nodes[n].delta_size;
            done = less && gain_of(parent, up, gain) ? stack(n, gain) : widen(up, delta_of(m_, n));
        } else {
            seeds_of(n, upgrades_.seeds);
            if (!upgrades_.seeds.empty()) done = fire_seeds(n, upgrades_.seeds);
        }
        memo_.insert(n, upgrade_key, done);
    }
    return memo_.find(node, upgrade_key);
}

// Brings the closure of no column up to this round's rules.
void Engine::upgrade_base() {
    if (base_ == none) return;
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t g : fresh_groups_) {
        if (node_has(m_, base_, rules_.group_lhs(g))) seeds.push_back(g);
    }
    if (seeds.empty()) return;
    const std::uint32_t before = base_;
    base_ = fire_seeds(base_, seeds);
    memo_.insert(before, upgrade_key, base_);
}

// Calls `visit` on the nodes (of rows that hold their schemes) whose delta holds `column`.
template <typename Visit>
void Engine::nodes_on(std::uint32_t column, Visit visit) {
    for (std::uint32_t n : index_.column_nodes[column]) {
        if (!m_.nodes[n].alone) visit(n);
    }
    for (std::uint32_t l = index_.column_head[column]; l != none; l = index_.links[l].next) {
        if (!m_.nodes[index_.links[l].value].alone) visit(index_.links[l].value);
    }
}

// The nodes to bring up this round, as upgrades_.entry_seeds and upgrades_.affected_in say: those that
// hold the left side of a group activated this round (found on its columns: the node
// where the last of them joined has it in its delta), and every node below them.
void Engine::find_affected() {
    const Marks& m = m_;
    upgrades_.entry_seeds.clear();
    for (std::uint32_t g : fresh_groups_) {
        const Span lhs = rules_.group_lhs(g);
        if (lhs.empty()) {
            const auto entry = [&](std::uint32_t n) {
                if (!m.nodes[n].alone) upgrades_.entry_seeds.push_back(std::uint64_t{n} << 32 | g);
            };
            for (std::uint32_t n : index_.children[0]) entry(n);
            for (std::uint32_t l = index_.child_head[0]; l != none; l = index_.links[l].next)
                entry(index_.links[l].value);
            continue;
        }
        for (std::uint32_t c : lhs) {
            nodes_on(c, [&](std::uint32_t n) {
                if (node_has(m, n, lhs)) upgrades_.entry_seeds.push_back(std::uint64_t{n} << 32 | g);
            });
        }
    }
    std::sort(upgrades_.entry_seeds.begin(), upgrades_.entry_seeds.end());
    upgrades_.entry_seeds.erase(std::unique(upgrades_.entry_seeds.begin(), upgrades_.entry_seeds.end()),
                                upgrades_.entry_seeds.end());
    upgrades_.affected_in.resize(m.nodes.size(), 0);
    upgrades_.affected_nodes.clear();
    std::vector<std::uint32_t>& stack = outer_stack_;
    stack.clear();
    const auto take = [&](std::uint32_t n) {
        if (upgrades_.affected_in[n] == round_) return;
        upgrades_.affected_in[n] = round_;
        upgrades_.affected_nodes.push_back(n);
        stack.push_back(n);
    };
    for (std::uint64_t entry : upgrades_.entry_seeds) take(static_cast<std::uint32_t>(entry >> 32));
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        const auto below = [&](std::uint32_t child) { take(child); };
        if (n < index_.indexed_nodes) {
            for (std::uint32_t child : index_.children[n]) below(child);
        }
        if (n >= index_.child_head.size()) continue;
        for (std::uint32_t l = index_.child_head[n]; l != none; l = index_.links[l].next) below(index_.links[l].value);
    }
}

// Brings up the nodes of rows closed through shared nodes that hold a left side of this
// round's rules (or lie below one), each once for all its rows, which follow it by a
// forward: a round costs those nodes, not their rows.
RoundEnd Engine::bring_up_nodes() {
    Marks& m = m_;
    find_affected();
    upgrades_.forwards.clear();
    for (std::uint32_t n : upgrades_.affected_nodes) {
        if (n >= index_.weight.size() || index_.weight[n] == 0 || resolve(m, n) != n) continue;
        const std::uint32_t up = upgrade(n);
        if (up == n) continue;
        forward_into(n, up);
        upgrades_.forwards.push_back({n, up, index_.weight[n]});
        index_.weight[up] += std::exchange(index_.weight[n], 0);
        ++again_;
        if (until_ == Until::full_row && m.nodes[up].size == m.columns) return RoundEnd::full_row;
        if (worth_bits()) return RoundEnd::too_dense;
    }
    return RoundEnd::carry_on;
}

}  // namespace lossless::marking::shared
