// Internal to tableau/: the storage of the shared form's marks, on Marks (marks.h).
//
// Contract: a node is its parent's columns plus its delta, a sorted list in m.deltas;
// node 0 is the empty root. Anchors (every anchor_step-th depth) answer membership
// through a persistent trie made on first use, so `in_node` walks at most anchor_step
// deltas. A row's node is found through m.forward (`node_of`), which nodes brought up
// fill in; a row is marked on its scheme, its node and its sinks (`marked`). The small
// tests here run in the engine's inner loops, so they are inline.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "tableau/marks.h"

namespace lossless::marking::shared {

inline constexpr std::uint32_t none = 0xFFFFFFFF;

inline Span delta_of(const Marks& m, std::uint32_t node) {
    const Node& n = m.nodes[node];
    return {m.deltas.data() + n.delta_start, n.delta_size};
}

// A node's set as a persistent trie in m.tries, keyed by the column's digits of 6 bits:
// an inner node is its 64-bit map of present digits (two words) and then its children's
// places; a leaf is the map of 64 columns. Inserting columns copies only the paths to
// them, so a trie made from another costs O(columns inserted x log C) words.
inline int trie_levels(const Marks& m) {
    int levels = 0;  // inner levels above the leaves
    while (m.columns > 0 && ((m.columns - 1) >> (6 * (levels + 1))) != 0) ++levels;
    return levels;
}

inline std::uint64_t trie_map(const Marks& m, std::uint32_t at) {
    return m.tries[at] | (std::uint64_t{m.tries[at + 1]} << 32);
}

inline bool trie_has(const Marks& m, std::uint32_t root, std::uint32_t column) {
    if (root == none) return false;
    std::uint32_t at = root;
    for (int level = trie_levels(m); level > 0; --level) {
        const std::uint64_t map = trie_map(m, at);
        const unsigned digit = (column >> (6 * level)) & 63;
        if (((map >> digit) & 1) == 0) return false;
        at = m.tries[at + 2 + std::popcount(map & ((std::uint64_t{1} << digit) - 1))];
    }
    return (trie_map(m, at) >> (column & 63)) & 1;
}

// Whole sets are kept only for anchors, the nodes at every `anchor_step`-th depth: a
// membership test walks at most that many deltas before it meets one, and a chain of
// nodes that each add a column costs one trie per `anchor_step` nodes, not one each.
inline constexpr std::uint32_t anchor_step = 16;

// The trie of the anchor `anchor`, made with those of the anchors above that have none
// yet.
std::uint32_t trie_of(const Marks& m, std::uint32_t anchor);

// Walks deltas up to the first anchor, which is asked through its trie.
inline bool in_node(const Marks& m, std::uint32_t node, std::uint32_t column) {
    for (; node != 0; node = m.nodes[node].parent) {
        if (m.nodes[node].depth % anchor_step == 0) return trie_has(m, trie_of(m, node), column);
        const Span delta = delta_of(m, node);
        if (std::binary_search(delta.begin(), delta.end(), column)) return true;
    }
    return false;
}

// The node `node`'s rows hold now: the end of its chain of forwards, which is made short.
inline std::uint32_t resolve(const Marks& m, std::uint32_t node) {
    if (node >= m.forward.size() || m.forward[node] == none) return node;
    std::uint32_t end = m.forward[node];
    while (end < m.forward.size() && m.forward[end] != none) end = m.forward[end];
    while (m.forward[node] != end) node = std::exchange(m.forward[node], end);
    return end;
}

inline std::uint32_t node_of(const Marks& m, std::uint32_t row) { return resolve(m, m.node[row]); }

// The sinks `row` gained beside its node (marks.h), ascending.
inline Span sinks_of(const Marks& m, std::uint32_t row) {
    if (row >= m.sinks_of.size() || m.sinks_of[row] == none) return {};
    return m.sinks[m.sinks_of[row]];
}

inline bool marked(const Marks& m, std::uint32_t row, std::uint32_t column) {
    const Span own = m.own[row];
    if (std::binary_search(own.begin(), own.end(), column) || in_node(m, node_of(m, row), column)) return true;
    const Span sinks = sinks_of(m, row);
    return std::binary_search(sinks.begin(), sinks.end(), column);
}

// The columns `row` is marked on, on a node of shared or alone kind: its node's, and
// those of its scheme and its sinks that the node lacks.
std::uint32_t count_of(const Marks& m, std::uint32_t row, std::uint32_t node);

inline bool row_has(const Marks& m, std::uint32_t row, Span columns) {
    return std::all_of(columns.begin(), columns.end(), [&](std::uint32_t c) { return marked(m, row, c); });
}

inline bool node_has(const Marks& m, std::uint32_t node, Span columns) {
    return std::all_of(columns.begin(), columns.end(), [&](std::uint32_t c) { return in_node(m, node, c); });
}

// Turns the shared form into one bit per cell.
void to_bits(Marks& m);

}  // namespace lossless::marking::shared
