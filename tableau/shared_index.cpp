// Where the marks are: the index of nodes, rows and holders per column, rebuilt from
// scratch or extended by links (shared_engine.h).
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tableau/shared_engine.h"

namespace lossless::marking::shared {

// Puts `row` on `node`, keeping the count of rows per node. A row that holds `node`
// already, through forwards, stays as it is: it is listed where it stands, and a row
// pointed at its node's successor without a move would be listed nowhere.
void Engine::place_row(std::uint32_t row, std::uint32_t node) {
    if (node == node_of(m_, row)) return;
    if (weight_.size() < m_.nodes.size()) weight_.resize(m_.nodes.size(), 0);
    if (direct_.size() < m_.nodes.size()) direct_.resize(m_.nodes.size(), 0);
    --weight_[node_of(m_, row)];
    ++weight_[node];
    --direct_[m_.node[row]];
    ++direct_[node];
    m_.node[row] = node;
}

// Sends the rows of `n` on to `up`: `up`'s list of nodes forwarded into it takes `n`, if
// rows are listed on it, and `n`'s list, so that a chain of forwards round after round
// leaves one list of the nodes rows are listed on, not a chain to walk.
void Engine::forward_into(std::uint32_t n, std::uint32_t up) {
    Marks& m = m_;
    if (m.forward.size() < m.nodes.size()) m.forward.resize(m.nodes.size(), none);
    if (weight_.size() < m.nodes.size()) weight_.resize(m.nodes.size(), 0);
    if (forwarded_.size() < m.nodes.size()) forwarded_.resize(m.nodes.size(), {});
    m.forward[n] = up;
    LinkList& into = forwarded_[up];
    const auto join = [&](LinkList list) {
        if (list.head == none) return;
        (into.head == none ? into.head : links_[into.tail].next) = list.head;
        into.tail = list.tail;
    };
    if (n < direct_.size() && direct_[n] > 0) {
        links_.push_back({n, none});
        const auto l = static_cast<std::uint32_t>(links_.size() - 1);
        join({l, l});
    }
    join(std::exchange(forwarded_[n], {}));
}

// Adds `more` (columns no rule has on its left side, none marked in `row`) to the sinks
// of `row`, listed under each column as rows marked there.
void Engine::add_sinks(std::uint32_t row, const std::vector<std::uint32_t>& more) {
    Marks& m = m_;
    if (more.empty()) return;
    if (m.sinks_of.empty()) m.sinks_of.assign(m.rows, none);
    if (m.sinks_of[row] == none) {
        m.sinks_of[row] = static_cast<std::uint32_t>(m.sinks.size());
        m.sinks.emplace_back();
    }
    Columns& sinks = m.sinks[m.sinks_of[row]];
    const std::size_t old = sinks.size();
    sinks.insert(sinks.end(), more.begin(), more.end());
    std::sort(sinks.begin() + static_cast<std::ptrdiff_t>(old), sinks.end());
    std::inplace_merge(sinks.begin(), sinks.begin() + static_cast<std::ptrdiff_t>(old), sinks.end());
    sink_total_ += more.size();
    for (std::uint32_t c : more) {
        link(sink_head_[c], row);
        ++holders_[c];
    }
}

// Forgets the sinks of `row`, about to be closed from its scheme, which finds them
// again. Its places in the lists under each column stay until the next reindex: a row
// listed there is marked on the column all the same.
void Engine::drop_sinks(std::uint32_t row) {
    Marks& m = m_;
    if (row >= m.sinks_of.size() || m.sinks_of[row] == none) return;
    Columns& sinks = m.sinks[m.sinks_of[row]];
    sink_total_ -= sinks.size();
    Columns().swap(sinks);
    m.sinks_of[row] = none;
}

// Keeps the nodes some row points at (or below) and the closure of no column, and
// indexes where the marks are, from scratch.
void Engine::index_marks() {
    Marks& m = m_;
    if (unnumbered_ > 0) number_components();
    for (std::uint32_t row = 0; row < m.rows; ++row) m.node[row] = node_of(m, row);
    std::vector<std::uint32_t> renumber(m.nodes.size(), none);
    renumber[0] = 0;
    const auto keep = [&](std::uint32_t node) {
        for (std::uint32_t n = node; renumber[n] == none; n = m.nodes[n].parent) renumber[n] = 1;
    };
    for (std::uint32_t row = 0; row < m.rows; ++row) keep(m.node[row]);
    if (base_ != none) keep(base_);
    std::vector<Node> nodes;
    std::vector<std::uint32_t> deltas;
    IdLists parent_of;
    parent_of.end_list();  // node 0 has none
    nodes.push_back(m.nodes[0]);
    for (std::size_t n = 1; n < m.nodes.size(); ++n) {
        if (renumber[n] == none) continue;
        renumber[n] = static_cast<std::uint32_t>(nodes.size());
        const Span delta = delta_of(m, static_cast<std::uint32_t>(n));
        Node node = m.nodes[n];
        node.parent = renumber[node.parent];  // parents come first
        node.delta_start = deltas.size();
        nodes.push_back(node);
        deltas.insert(deltas.end(), delta.begin(), delta.end());
        parent_of.add(node.parent);
        parent_of.end_list();
    }
    std::vector<std::uint32_t> kept_tries(nodes.size(), none);
    for (std::size_t n = 1; n < m.trie_of.size(); ++n) {
        if (renumber[n] != none) kept_tries[renumber[n]] = m.trie_of[n];
    }
    m.trie_of = std::move(kept_tries);
    // Tries of nodes gone are garbage in `tries`: past a multiple of what the kept nodes
    // hold, drop them all, to be made again when asked.
    if (m.tries.size() > 8 * (m.nodes.size() + m.deltas.size()) + 65536) {
        m.tries.clear();
        m.trie_of.assign(m.trie_of.size(), none);
    }
    m.nodes = std::move(nodes);
    m.deltas = std::move(deltas);
    if (base_ != none) base_ = renumber[base_];
    IdLists node_of;
    node_of.reserve(m.rows, m.rows);
    for (std::uint32_t row = 0; row < m.rows; ++row) {
        m.node[row] = renumber[m.node[row]];
        node_of.add(m.node[row]);
        node_of.end_list();
    }
    IdLists delta_lists;
    delta_lists.start.clear();
    for (const Node& node : m.nodes) delta_lists.start.push_back(node.delta_start);
    delta_lists.start.push_back(m.deltas.size());
    delta_lists.ids.assign(m.deltas.begin(), m.deltas.end());
    children_ = invert(parent_of, m.nodes.size());
    node_rows_ = invert(node_of, m.nodes.size());
    column_nodes_ = invert(delta_lists, m.columns);
    std::vector<std::uint64_t> below(m.nodes.size(), 0);
    for (std::size_t n = m.nodes.size(); n-- > 1;) {
        below[n] += node_rows_[n].size();
        below[m.nodes[n].parent] += below[n];
    }
    holders_.assign(m.columns, 0);
    for (std::uint32_t c = 0; c < m.columns; ++c) {
        std::uint64_t h = m.own_rows[c].size();
        for (std::uint32_t n : column_nodes_[c]) h += below[n];
        holders_[c] = h;
    }
    sink_head_.assign(m.columns, none);
    indexed_nodes_ = static_cast<std::uint32_t>(m.nodes.size());
    column_head_.assign(m.columns, none);
    child_head_.assign(m.nodes.size(), none);
    row_head_.assign(m.nodes.size(), none);
    forwarded_.assign(m.nodes.size(), {});
    m.forward.assign(m.nodes.size(), none);
    weight_.assign(m.nodes.size(), 0);
    for (std::uint32_t row = 0; row < m.rows; ++row) ++weight_[m.node[row]];
    direct_ = weight_;
    visited_.assign(m.nodes.size(), 0);
    links_.clear();
    partial_head_.assign(m.columns, none);
    for (std::uint32_t row = 0; row < m.rows; ++row) {
        for (std::uint32_t c : sinks_of(m, row)) {
            if (in_node(m, m.node[row], c)) continue;
            link(sink_head_[c], row);
            ++holders_[c];
        }
        if (full_[row] != partial_row) continue;
        for (std::uint32_t c : m.own[row]) {
            if (!in_node(m, m.node[row], c)) link(partial_head_[c], row);
        }
    }
    reindex_cost_ = m.rows + m.columns + m.nodes.size() + m.deltas.size() + m.own.total() + sink_total_;
    since_reindex_ = 0;
}

// The work of indexing the nodes made this round (their deltas), the rows moved and the
// nodes brought up.
std::size_t Engine::link_cost() const {
    std::size_t cost = moves_.size() + forwards_.size();
    for (std::size_t n = round_start_; n < m_.nodes.size(); ++n) cost += 1 + m_.nodes[n].delta_size;
    return cost;
}

// Adds to `holders` the rows that reached each node made this round, moved or forwarded
// onto it or onto a node below it, for each column of its delta: counted per node, not
// per row, so that rows whose nodes share a long chain made this round (each row of a
// chain closes to a different tail) cost the chain once, not once each. A row that held
// such a column before is counted again, so holders only bound; a reindex counts them
// exactly.
void Engine::count_holders() {
    const Marks& m = m_;
    const std::size_t start = round_start_;
    if (m.nodes.size() == start) return;
    std::vector<std::uint64_t> reached(m.nodes.size() - start, 0);
    for (const Forward& f : forwards_) {
        if (f.to >= start) reached[f.to - start] += f.rows;
    }
    for (const Move& move : moves_) {
        if (m.node[move.row] >= start) ++reached[m.node[move.row] - start];
    }
    for (std::size_t n = m.nodes.size(); n-- > start;) {
        const std::uint64_t rows = reached[n - start];
        if (rows == 0) continue;
        if (const std::uint32_t parent = m.nodes[n].parent; parent >= start) reached[parent - start] += rows;
        for (std::uint32_t c : delta_of(m, static_cast<std::uint32_t>(n))) holders_[c] += rows;
    }
}

// Indexes the marks this round added: by links while their work stays below a full
// reindex's since the last one, and by a full reindex past that.
void Engine::index_changes() {
    Marks& m = m_;
    since_reindex_ += link_cost();
    if (since_reindex_ >= reindex_cost_) {
        index_marks();
        return;
    }
    child_head_.resize(m.nodes.size(), none);
    row_head_.resize(m.nodes.size(), none);
    count_holders();
    for (auto n = static_cast<std::uint32_t>(round_start_); n < m.nodes.size(); ++n) {
        link(child_head_[m.nodes[n].parent], n);
        for (std::uint32_t c : delta_of(m, n)) link(column_head_[c], n);
    }
    for (const Move& move : moves_) link(row_head_[m.node[move.row]], move.row);
}

}  // namespace lossless::marking::shared
