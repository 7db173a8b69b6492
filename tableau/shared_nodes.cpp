// The tries of the anchors (shared_nodes.h), made on demand and appended to m.tries.
#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <vector>

#include "tableau/shared_nodes.h"

namespace lossless::marking::shared {

namespace {

std::uint32_t trie_push(const Marks& m, std::uint64_t map) {
    if (m.tries.size() >= none - 66) throw std::length_error("too many sets of marks");
    const auto at = static_cast<std::uint32_t>(m.tries.size());
    m.tries.push_back(static_cast<std::uint32_t>(map));
    m.tries.push_back(static_cast<std::uint32_t>(map >> 32));
    return at;
}

// The trie `at` (none: empty) with the ascending columns [first, last), which share
// their digits above `level`.
std::uint32_t trie_insert(const Marks& m, std::uint32_t at, int level, const std::uint32_t* first,
                          const std::uint32_t* last) {
    const std::uint64_t old = at == none ? 0 : trie_map(m, at);
    std::uint64_t map = old;
    if (level == 0) {
        for (const std::uint32_t* c = first; c != last; ++c) map |= std::uint64_t{1} << (*c & 63);
        return trie_push(m, map);
    }
    std::array<std::uint32_t, 64> child;
    int k = 0;
    for (std::uint64_t rest = old; rest != 0; rest &= rest - 1) child[std::countr_zero(rest)] = m.tries[at + 2 + k++];
    const int shift = 6 * level;
    while (first != last) {
        const unsigned digit = (*first >> shift) & 63;
        const std::uint32_t* end = first;
        while (end != last && ((*end >> shift) & 63) == digit) ++end;
        const std::uint32_t below = ((map >> digit) & 1) ? child[digit] : none;
        child[digit] = trie_insert(m, below, level - 1, first, end);
        map |= std::uint64_t{1} << digit;
        first = end;
    }
    const std::uint32_t place = trie_push(m, map);
    for (std::uint64_t rest = map; rest != 0; rest &= rest - 1) m.tries.push_back(child[std::countr_zero(rest)]);
    return place;
}

std::uint32_t anchor_above(const Marks& m, std::uint32_t node) {
    do node = m.nodes[node].parent;
    while (node != 0 && m.nodes[node].depth % anchor_step != 0);
    return node;
}

}  // namespace

// The trie of the anchor `anchor`, made with those of the anchors above that have none
// yet: each is the one above with the deltas between them inserted.
std::uint32_t trie_of(const Marks& m, std::uint32_t anchor) {
    if (m.trie_of.size() < m.nodes.size()) m.trie_of.resize(m.nodes.size(), none);
    std::vector<std::uint32_t> path;
    std::uint32_t top = anchor;
    for (; top != 0 && m.trie_of[top] == none; top = anchor_above(m, top)) path.push_back(top);
    std::uint32_t root = top == 0 ? none : m.trie_of[top];
    const int levels = trie_levels(m);
    Columns batch;
    for (std::size_t k = path.size(); k-- > 0;) {
        const std::uint32_t stop = k + 1 < path.size() ? path[k + 1] : top;
        batch.clear();
        for (std::uint32_t n = path[k]; n != stop; n = m.nodes[n].parent) {
            const Span delta = delta_of(m, n);
            batch.insert(batch.end(), delta.begin(), delta.end());
        }
        std::sort(batch.begin(), batch.end());
        root = trie_insert(m, root, levels, batch.data(), batch.data() + batch.size());
        m.trie_of[path[k]] = root;
    }
    return root;
}

// The columns `row` is marked on, on a node of shared or alone kind: its node's, and
// those of its scheme and its sinks that the node lacks.
std::uint32_t count_of(const Marks& m, std::uint32_t row, std::uint32_t node) {
    std::uint32_t outside = 0;
    for (std::uint32_t c : m.own[row]) outside += in_node(m, node, c) ? 0 : 1;
    for (std::uint32_t c : sinks_of(m, row)) outside += in_node(m, node, c) ? 0 : 1;
    return m.nodes[node].size + outside;
}

}  // namespace lossless::marking::shared
