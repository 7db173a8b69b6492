// The marks of a tableau and the marking test on them. Internal to the tableau library.
//
// Two forms. The dense form keeps one bit per cell, 64 rows to a word; it is chosen only
// where the bits are few (at most 64 KiB) or when asked for. The shared form keeps each
// row's own scheme and a node: a set of columns that many rows can point at, stored as
// its parent node's columns plus a sorted list of its own (its delta). A row is marked
// on its scheme and on its node's columns.
//
// Cost model of the shared form, in the input's ids N, rows R, columns C, rules K (after
// repeats are merged), the marks the test adds M, and the distinct derived columns D
// (the sum of the nodes' deltas, which is at most M and is often far less: every row of
// a star points at one node):
// - Merging repeated rows and rules: O(N) expected, by seeded hashing.
// - Rounds: the first tests every rule on the schemes' own marks. Each later round
//   activates the rules that passed, recomputes only the rows marked on one of their
//   left sides, and tests again only the rules on a column that gained marks. There are
//   at most K + 1 rounds, and as many as the longest chain of rules where each passes
//   only after the one before it fired; each round costs O(R + C + K + live nodes + D)
//   to index the marks and number the rings, plus the work below, and closes its rows
//   again from their schemes. So a chain of n rules that pass one round after another
//   costs n (R + C + K): this bound, not N, is what the rounds keep.
// - A row's closure: first alone, with a budget of O(width of its scheme) steps; a row
//   over budget walks its scheme's columns, most frequent first, through a memo of
//   (node, column) -> node, so rows that share columns share the closure's work and its
//   memory. The memo is keyed by the column's strongly connected component under the
//   active one-column rules (all columns of a ring have one closure), and a closure that
//   reaches a column the memo knows goes on from that column's node (to a bounded
//   nesting). Each node is made once per round; making it checks each active rule with a
//   new column on its left once, at O(left side) membership tests.
// - A membership test (does a node hold a column): a binary search in each of at most
//   16 deltas up the parents; a node deeper than that is asked through a persistent trie
//   of its whole set, O(log C). A node's trie is its parent's with the delta inserted,
//   made once when first asked, at O(delta x log C) words; so a chain of nested
//   closures costs no walk down the chain.
// - Memory: O(N + K + live nodes + D log C); never rows x columns.
// - Testing a rule X->Y: rows marked on its rarest column are candidates for one row of
//   a passing pair; each one's gaps in Y send the search to the rows marked on the rarest
//   gap. Early exits: a column of Y no row holds; a candidate that holds all of Y with a
//   second row on X. Deciding whether two rows cover Y embeds the orthogonal-vectors
//   problem, so no method is subquadratic on every input: the bound is R^2 |Y|
//   membership tests per test (the dense form: R^2 |Y| / 64 word operations), reached
//   only when many rows each lack a different part of Y.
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
};

struct Marks {
    std::size_t rows = 0;
    std::size_t columns = 0;
    bool dense = false;
    // Dense form: cell (r, c) is bit r % 64 of bits[(r / 64) * columns + c].
    std::vector<std::uint64_t> bits;
    // Shared form.
    FlatLists own;                      // per row: its scheme's columns, ascending
    FlatLists own_rows;                 // per column: the rows whose scheme lists it
    std::vector<std::uint32_t> node;    // per row
    std::vector<std::uint32_t> count;   // per row: columns marked
    std::vector<Node> nodes;            // nodes[0] holds no column
    std::vector<std::uint32_t> deltas;  // every node's delta, ascending within each
    bool rows_alone = true;             // try closing each row alone first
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
