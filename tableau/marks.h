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
// Cost model of the shared form, in the input's ids N, rows R, columns C, rules K (after
// repeats are merged), the marks the test adds M, and the distinct derived columns D
// (the sum of the nodes' deltas, which is at most M and is often far less: every row of
// a star points at one node):
// - Merging repeated rows and rules: O(N) expected, by seeded hashing.
// - Rounds: the first tests every rule on the schemes' own marks. Each later round
//   activates the rules that passed, closes again only the rows marked on one of their
//   left sides, and tests again only the rules on a column that gained marks: on their
//   left side, or the one column of their right side a failed test left them watching (no
//   row holding the left side holds it; none while fewer than two rows hold the left
//   side; any, past a few such rows), so a right side gained round after round does not
//   test its rules every round; and a column that gained marks reads only the rules
//   listed as waiting for it (tableau/rules.h), not every rule with it on the right. A
//   row is closed from the marks it has, which the rules active before already close:
//   only the right sides of the new rules and what follows from them are new, so a
//   round costs the work of its changes (rules activated, rows closed again, marks
//   added, rules on the columns that gained marks), not R + C + K. A chain of n rules
//   that pass one round after another costs O(n) in all.
// - Where the marks are (per column the nodes and rows on it, per node its children and
//   rows) is kept between rounds: a round links what it added (the nodes it made, the
//   rows it moved and the nodes it brought up; how many rows hold each column is counted
//   per node made, not per row, so rows that each close to a tail of one chain made
//   this round cost the chain once), and the index is rebuilt from scratch, dropping
//   nodes no row uses, only once the links since the last rebuild cost as much as a
//   rebuild, O(R + C + N + live nodes + D): amortized O(1) per link.
//   The rings of one-column rules the memo shares work along are numbered again, in
//   O(C + K), only at a rebuild or once the one-column rules activated since are a
//   quarter of C + K; meanwhile the older numbering is finer, which is still sound.
// - A row's closure: a row closed alone (its node holds only derived columns) goes on
//   alone while all it gained alone stays within O(width of its scheme), and rows that
//   gain the same marks alone in one round share one node (hash-consed by a seeded hash
//   of its parent and delta, O(delta) expected); past that budget it walks its scheme's
//   columns, most frequent first, through a memo of (node, column) -> node, so rows that
//   share columns share the closure's work and its memory, and from then on its node
//   holds its scheme's columns too, so all rows on one node have the same marks; or all
//   of them but its rare ones (listed by at most 64 schemes, or the square root of the
//   rows, or on the left only of rules with no other column there), whose closure, when
//   small, goes on top as the columns they add (when not, those of the first few that
//   lead far alone are walked, and the rest go on top): rows a0,b_k that differ only in
//   b_k (b_k->x) then share one node of a0's closure and x, where each had a node of its
//   own, and so do rows a0,u_i,v_j,w_k with u_i->x, v_j->x, w_k->x. Such a node is
//   brought up to a round's rules once for all its rows (a memo node -> node); when its
//   parent holds a new rule's left side too, the parent is brought up first and the
//   node's delta put on top, so siblings share the work and nodes that gained the same
//   delta in different rounds become one, unless the delta is more than four times (plus
//   four) wider than what the parent gained: then the gain goes on top of the node
//   instead, so a node that gains a column of its own each round is copied only while
//   it is narrow (a row a0,b,c that gains d_k by a_k,c->d_k beside the chain
//   a_k->a_k+1 costs O(1) a round). Its rows follow it
//   by a forward (path-compressed), and the index lists the nodes rows are listed on
//   under the node they were forwarded into, lists joined in O(1), so a round costs the
//   nodes it brings up, not their rows. A partial row is closed again only when a rule
//   with one of its rare columns on the left may act: activated this round, or with a
//   column some node gained this round on the left too; finding them costs the partial
//   rows that leave out a column of those left sides, at most the rare bound per column.
//   Its rare columns then go on top of the node it has, so rows closed again in
//   different rounds that gain the same columns share a node (a0,e_k gaining z by
//   a_k,e_k->z in round k), and nodes brought up onto one successor with the same delta
//   become one (hash-consed, as for rows closed alone). What a partial row's rare
//   columns add that no rule has on its left side (a sink) stays beside its node, as
//   the row's own: a sink never makes a rule act, so the node needs no copy for it, and
//   rows a0,e_k that each gain z_k in round k share one node, where each kept one that
//   every later round brought up. Rows are listed per sink, as per scheme column.
//   The nodes to bring up are found from the new rules' columns (the node where a left
//   side is first held has one of them in its delta) and every node below those. A
//   closure that reaches a column the memo knows goes on from that column's node (to a
//   bounded nesting), also from the closure of that column alone when it is at least
//   twice the size of where the walk started: rows whose small closures each reach one
//   wide one (a 3NF synthesis, where most columns lead into one large cycle) share it,
//   where each kept a copy.
// - What is not bounded by the changes: rows that each keep a node of their own (they
//   differ in columns more than the rare bound of schemes list that stand on the left
//   of rules with other columns, or in columns that lead far, or that each gained a
//   column of their own that some rule has on its left side: rows a0,e_k that gain z_k
//   in round k beside a chain, with z_k->w) and that a round brings up cost a node each
//   per round, and its delta each (its parent's gain, where the delta is more than four
//   times wider); rows closed alone marked on a new rule's left side are each closed
//   again, within their budget; once nodes and rows closed again after they had gained
//   marks pass an eighth of the bits' words, the test turns to bits, where a round
//   costs R / 64.
// - A membership test (does a node hold a column): a binary search in each delta up the
//   parents to the first anchor (a node at a depth that is a multiple of 16), which is
//   asked through a persistent trie of its whole set, O(log C). An anchor's trie is the
//   one above's with the deltas between inserted, made when first asked, at O(those
//   deltas x log C) words; a chain of nested closures costs one trie per 16 nodes.
// - Turning to bits: checked after each row a round closes, in O(1). The bits cost
//   R x C / 8 bytes, at most four times the sets kept (sixteen within 128 MiB), which
//   the shared form would have gone on to need; writing them costs O(R + the marks rows
//   hold) bit writes, a word per 64 rows on a node for its columns, bounded by the work
//   that made the sets. From there the dense form's cost model holds (tableau/dense.cpp).
// - Memory: O(N + K + live nodes + D log C + the sinks rows keep); never rows x columns. Nodes and tries no
//   row uses any more are dropped at a rebuild (tries once they pass 8 words per kept
//   node and column).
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
