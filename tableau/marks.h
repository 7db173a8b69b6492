// The marks of a tableau and the marking test on them. Internal to the tableau library.
//
// Two forms. The dense form keeps one bit per cell, 64 rows to a word; a test starts on it
// only where the bits are few (at most 64 KiB) or when asked for, and turns to it from
// the shared form once the sets that form keeps pass a quarter of the bits (the marks
// are then dense: at least one cell in 128 on average), or a sixteenth of bits that take
// at most 128 MiB, where time matters more than memory. The shared form keeps each
// row's own scheme and a node: a set of columns that many rows can point at, stored as
// its parent node's columns plus a sorted list of its own (its delta). A row is marked
// on its scheme, on its node's columns, and on its sinks: columns no rule has on its
// left side that it gained beside its node.
//
// What the code leans on: a row walked through the memo has the marks of its node, but
// for the rare columns that go on top of it and its sinks; a sink never makes a rule
// act, so a node needs no copy for it. A node at a depth that is a multiple of 16 (an
// anchor) answers membership through a persistent trie of its whole set, so a walk up
// the parents reads at most 16 deltas. Rows follow a node brought up to new rules by a
// forward, shortened when followed.
//
// The cost model, with its argument, is in doc/performance.md.
#pragma once

#include <cstdint>
#include <vector>

#include "tableau/rules.h"

namespace lossless::marking {

// The columns of nodes[parent] and deltas[delta_start, delta_start + delta_size).
struct Node {
    std::uint32_t parent;
    std::uint32_t size;  // columns in all, with the parent's
    std::size_t delta_start;
    std::uint32_t delta_size;
    std::uint32_t depth = 0;  // nodes above it, with node 0
    // Made for rows closed alone, which hold their schemes beside it; the other nodes
    // hold their rows' schemes too.
    bool alone = false;
};

struct Marks {
    std::size_t rows = 0;
    std::size_t columns = 0;
    bool dense = false;
    // Dense form: cell (r, c) is bit r % 64 of bits[bit_word(r, c)], each column's
    // words together.
    LargeVector<std::uint64_t> bits;
    std::size_t blocks() const { return (rows + 63) / 64; }
    std::size_t bit_word(std::size_t row, std::size_t column) const { return column * blocks() + row / 64; }
    // Shared form.
    FlatLists own;                      // per row: its scheme's columns, ascending
    FlatLists own_rows;                 // per column: the rows whose scheme lists it
    LargeVector<std::uint32_t> node;    // per row
    LargeVector<std::uint32_t> count;   // per row: columns marked
    std::vector<Node> nodes;            // nodes[0] holds no column
    std::vector<std::uint32_t> deltas;  // every node's delta, ascending within each
    // Per row: its sinks, columns no rule has on its left side that it gained beside its
    // node, ascending, as a place in `sinks` (or none: it has none). A row that gains a
    // sink of its own each round keeps it here, where a node of its own would be brought
    // up every round after.
    LargeVector<std::uint32_t> sinks_of;
    std::vector<Columns> sinks;
    bool rows_alone = true;  // try closing each row alone first
    // The bytes of sets past which the shared form turns into bits and finishes there.
    std::size_t bits_beyond = static_cast<std::size_t>(-1);
    // Per node: the node its rows now hold, once a round brought it up to new rules, or
    // none; a row's node is the last of that chain. Chains are shortened when followed.
    mutable std::vector<std::uint32_t> forward;
    // Whole sets for nodes deep below their first ancestor, made when a walk up the
    // parents grows long, so that asking whether a node holds a column costs O(log C):
    // per node, its set's root in `tries` (or none); logically part of the nodes' value.
    mutable std::vector<std::uint32_t> trie_of;
    mutable std::vector<std::uint32_t> tries;
};

bool is_marked(const Marks& marks, std::uint32_t row, std::uint32_t column);

// The marked columns of `row`, ascending.
Columns marked_columns(const Marks& marks, std::uint32_t row);

enum class Outcome { done, full_row };

// Runs the marking test on the shared form until nothing changes, or until a row is full
// (with Until::full_row).
Outcome shared_chase(Marks& marks, Rules& rules, Until until);

// Runs the marking test to the end on the dense form.
void dense_chase(Marks& t, Rules& rules);

}  // namespace lossless::marking
