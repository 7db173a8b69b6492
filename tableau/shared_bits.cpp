// The shared form turned into bits, and the marks of a row read from either form.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "tableau/shared_nodes.h"

namespace lossless::marking {

// Turns the shared form into one bit per cell. Each node's columns are written once for
// all the rows on it, a word per block of 64 rows that holds one of them: at most a
// write per mark the rows hold, and one per 64 rows where many rows share a node (every
// row of a star, or of a chain's closure). O(R + nodes + those writes).
void shared::to_bits(Marks& m) {
    LargeVector<std::uint64_t> bits(m.blocks() * m.columns, 0);
    // The rows by the node they hold, ascending within each node.
    std::vector<std::uint32_t> start(m.nodes.size() + 1, 0);
    for (std::uint32_t row = 0; row < m.rows; ++row) ++start[node_of(m, row) + 1];
    for (std::size_t n = 0; n < m.nodes.size(); ++n) start[n + 1] += start[n];
    std::vector<std::uint32_t> by_node(m.rows);
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::uint32_t row = 0; row < m.rows; ++row) by_node[next[node_of(m, row)]++] = row;
    }
    std::vector<std::pair<std::size_t, std::uint64_t>> words;  // (block, rows) of one node
    for (std::uint32_t n = 1; n < m.nodes.size(); ++n) {
        if (start[n] == start[n + 1]) continue;
        words.clear();
        for (std::uint32_t k = start[n]; k < start[n + 1]; ++k) {
            const std::uint32_t row = by_node[k];
            const std::uint64_t bit = std::uint64_t{1} << (row % 64);
            if (words.empty() || words.back().first != row / 64) words.emplace_back(row / 64, 0);
            words.back().second |= bit;
        }
        for (std::uint32_t up = n; up != 0; up = m.nodes[up].parent) {
            for (std::uint32_t c : delta_of(m, up)) {
                for (const auto& [block, rows] : words) bits[c * m.blocks() + block] |= rows;
            }
        }
    }
    for (std::uint32_t row = 0; row < m.rows; ++row) {
        const std::uint64_t bit = std::uint64_t{1} << (row % 64);
        for (std::uint32_t c : m.own[row]) bits[m.bit_word(row, c)] |= bit;
        for (std::uint32_t c : sinks_of(m, row)) bits[m.bit_word(row, c)] |= bit;
    }
    Marks dense;
    dense.rows = m.rows;
    dense.columns = m.columns;
    dense.dense = true;
    dense.bits = std::move(bits);
    m = std::move(dense);
}

using shared::delta_of;
using shared::marked;
using shared::node_of;
using shared::sinks_of;

bool is_marked(const Marks& m, std::uint32_t row, std::uint32_t column) {
    if (m.dense) return (m.bits[m.bit_word(row, column)] >> (row % 64)) & 1;
    return marked(m, row, column);
}

Columns marked_columns(const Marks& m, std::uint32_t row) {
    Columns columns;
    if (m.dense) {
        for (std::uint32_t c = 0; c < m.columns; ++c) {
            if (is_marked(m, row, c)) columns.push_back(c);
        }
        return columns;
    }
    const Span own = m.own[row];
    const Span sinks = sinks_of(m, row);
    columns.assign(own.begin(), own.end());
    columns.insert(columns.end(), sinks.begin(), sinks.end());
    for (std::uint32_t n = node_of(m, row); n != 0; n = m.nodes[n].parent) {
        const Span delta = delta_of(m, n);
        columns.insert(columns.end(), delta.begin(), delta.end());
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

}  // namespace lossless::marking
