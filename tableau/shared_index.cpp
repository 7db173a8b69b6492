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
    if (index_.weight.size() < m_.nodes.size()) index_.weight.resize(m_.nodes.size(), 0);
    if (index_.direct.size() < m_.nodes.size()) index_.direct.resize(m_.nodes.size(), 0);
    --index_.weight[node_of(m_, row)];
    ++index_.weight[node];
    --index_.direct[m_.node[row]];
    ++index_.direct[node];
    m_.node[row] = node;
}

// Sends the rows of `n` on to `up`: `up`'s list of nodes forwarded into it takes `n`, if
// rows are listed on it, and `n`'s list, so that a chain of forwards round after round
// leaves one list of the nodes rows are listed on, not a chain to walk.
void Engine::forward_into(std::uint32_t n, std::uint32_t up) {
    Marks& m = m_;
    if (m.forward.size() < m.nodes.size()) m.forward.resize(m.nodes.size(), none);
    if (index_.weight.size() < m.nodes.size()) index_.weight.resize(m.nodes.size(), 0);
    if (index_.forwarded.size() < m.nodes.size()) index_.forwarded.resize(m.nodes.size(), {});
    m.forward[n] = up;
    LinkList& into = index_.forwarded[up];
    const auto join = [&](LinkList list) {
        if (list.head == none) return;
        (into.head == none ? into.head : index_.links[into.tail].next) = list.head;
        into.tail = list.tail;
    };
    if (n < index_.direct.size() && index_.direct[n] > 0) {
        index_.links.push_back({n, none});
        const auto l = static_cast<std::uint32_t>(index_.links.size() - 1);
        join({l, l});
    }
    join(std::exchange(index_.forwarded[n], {}));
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
    index_.sink_total += more.size();
    for (std::uint32_t c : more) {
        link(index_.sink_head[c], row);
        ++index_.holders[c];
    }
}

// Forgets the sinks of `row`, about to be closed from its scheme, which finds them
// again. Its places in the lists under each column stay until the next reindex: a row
// listed there is marked on the column all the same.
void Engine::drop_sinks(std::uint32_t row) {
    Marks& m = m_;
    if (row >= m.sinks_of.size() || m.sinks_of[row] == none) return;
    Columns& sinks = m.sinks[m.sinks_of[row]];
    index_.sink_total -= sinks.size();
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
    index_.children = invert(parent_of, m.nodes.size());
    index_.node_rows = invert(node_of, m.nodes.size());
    index_.column_nodes = invert(delta_lists, m.columns);
    std::vector<std::uint64_t> below(m.nodes.size(), 0);
    for (std::size_t n = m.nodes.size(); n-- > 1;) {
        below[n] += index_.node_rows[n].size();
        below[m.nodes[n].parent] += below[n];
    }
    index_.holders.assign(m.columns, 0);
    for (std::uint32_t c = 0; c < m.columns; ++c) {
        std::uint64_t h = m.own_rows[c].size();
        for (std::uint32_t n : index_.column_nodes[c]) h += below[n];
        index_.holders[c] = h;
    }
    index_.sink_head.assign(m.columns, none);
    index_.indexed_nodes = static_cast<std::uint32_t>(m.nodes.size());
    index_.column_head.assign(m.columns, none);
    index_.child_head.assign(m.nodes.size(), none);
    index_.row_head.assign(m.nodes.size(), none);
    index_.forwarded.assign(m.nodes.size(), {});
    m.forward.assign(m.nodes.size(), none);
    index_.weight.assign(m.nodes.size(), 0);
    for (std::uint32_t row = 0; row < m.rows; ++row) ++index_.weight[m.node[row]];
    index_.direct = index_.weight;
    index_.visited.assign(m.nodes.size(), 0);
    index_.links.clear();
    index_.partial_head.assign(m.columns, none);
    for (std::uint32_t row = 0; row < m.rows; ++row) {
        for (std::uint32_t c : sinks_of(m, row)) {
            if (in_node(m, m.node[row], c)) continue;
            link(index_.sink_head[c], row);
            ++index_.holders[c];
        }
        if (full_[row] != partial_row) continue;
        for (std::uint32_t c : m.own[row]) {
            if (!in_node(m, m.node[row], c)) link(index_.partial_head[c], row);
        }
    }
    index_.reindex_cost = m.rows + m.columns + m.nodes.size() + m.deltas.size() + m.own.total() + index_.sink_total;
    index_.since_reindex = 0;
}

// The work of indexing the nodes made this round (their deltas), the rows moved and the
// nodes brought up.
std::size_t Engine::link_cost() const {
    std::size_t cost = moves_.size() + upgrades_.forwards.size();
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
    for (const Forward& f : upgrades_.forwards) {
        if (f.to >= start) reached[f.to - start] += f.rows;
    }
    for (const Move& move : moves_) {
        if (m.node[move.row] >= start) ++reached[m.node[move.row] - start];
    }
    for (std::size_t n = m.nodes.size(); n-- > start;) {
        const std::uint64_t rows = reached[n - start];
        if (rows == 0) continue;
        if (const std::uint32_t parent = m.nodes[n].parent; parent >= start) reached[parent - start] += rows;
        for (std::uint32_t c : delta_of(m, static_cast<std::uint32_t>(n))) index_.holders[c] += rows;
    }
}

// Indexes the marks this round added: by links while their work stays below a full
// reindex's since the last one, and by a full reindex past that.
void Engine::index_changes() {
    Marks& m = m_;
    index_.since_reindex += link_cost();
    if (index_.since_reindex >= index_.reindex_cost) {
        index_marks();
        return;
    }
    index_.child_head.resize(m.nodes.size(), none);
    index_.row_head.resize(m.nodes.size(), none);
    count_holders();
    for (auto n = static_cast<std::uint32_t>(round_start_); n < m.nodes.size(); ++n) {
        link(index_.child_head[m.nodes[n].parent], n);
        for (std::uint32_t c : delta_of(m, n)) link(index_.column_head[c], n);
    }
    for (const Move& move : moves_) link(index_.row_head[m.node[move.row]], move.row);
}

}  // namespace lossless::marking::shared
