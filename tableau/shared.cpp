#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include "base/open_table.h"
#include "base/strongly_connected.h"
#include "tableau/hashing.h"
#include "tableau/marks.h"
namespace lossless::marking {
namespace {
// The marking test on the shared form (tableau/marks.h gives its cost model).
//
// A rule turns active once two rows pass both its tests; from then on it acts on every
// row marked on its left side, so a row's final marks are its scheme's closure under the
// active rules. The test runs in rounds. Each round activates the rules that passed,
// closes again only the rows marked on one of their left sides, each from the marks it
// has, and tests again only the rules on a column that gained marks; the index of where
// the marks are grows with what a round added. Rows that gain the same columns share them
// through nodes, so a star's rows all point at one set of derived columns.

constexpr std::uint32_t none = 0xFFFFFFFF;

Span delta_of(const Marks& m, std::uint32_t node) {
    const Node& n = m.nodes[node];
    return {m.deltas.data() + n.delta_start, n.delta_size};
}

// A node's set as a persistent trie in m.tries, keyed by the column's digits of 6 bits:
// an inner node is its 64-bit map of present digits (two words) and then its children's
// places; a leaf is the map of 64 columns. Inserting columns copies only the paths to
// them, so a trie made from another costs O(columns inserted x log C) words.
int trie_levels(const Marks& m) {
    int levels = 0;  // inner levels above the leaves
    while (m.columns > 0 && ((m.columns - 1) >> (6 * (levels + 1))) != 0) ++levels;
    return levels;
}

std::uint64_t trie_map(const Marks& m, std::uint32_t at) {
    return m.tries[at] | (std::uint64_t{m.tries[at + 1]} << 32);
}

bool trie_has(const Marks& m, std::uint32_t root, std::uint32_t column) {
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

// Whole sets are kept only for anchors, the nodes at every `anchor_step`-th depth: a
// membership test walks at most that many deltas before it meets one, and a chain of
// nodes that each add a column costs one trie per `anchor_step` nodes, not one each.
constexpr std::uint32_t anchor_step = 16;

std::uint32_t anchor_above(const Marks& m, std::uint32_t node) {
    do node = m.nodes[node].parent;
    while (node != 0 && m.nodes[node].depth % anchor_step != 0);
    return node;
}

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

// Walks deltas up to the first anchor, which is asked through its trie.
bool in_node(const Marks& m, std::uint32_t node, std::uint32_t column) {
    for (; node != 0; node = m.nodes[node].parent) {
        if (m.nodes[node].depth % anchor_step == 0) return trie_has(m, trie_of(m, node), column);
        const Span delta = delta_of(m, node);
        if (std::binary_search(delta.begin(), delta.end(), column)) return true;
    }
    return false;
}

// The node `node`'s rows hold now: the end of its chain of forwards, which is made short.
std::uint32_t resolve(const Marks& m, std::uint32_t node) {
    if (node >= m.forward.size() || m.forward[node] == none) return node;
    std::uint32_t end = m.forward[node];
    while (end < m.forward.size() && m.forward[end] != none) end = m.forward[end];
    while (m.forward[node] != end) node = std::exchange(m.forward[node], end);
    return end;
}

std::uint32_t node_of(const Marks& m, std::uint32_t row) { return resolve(m, m.node[row]); }

// The sinks `row` gained beside its node (marks.h), ascending.
Span sinks_of(const Marks& m, std::uint32_t row) {
    if (row >= m.sinks_of.size() || m.sinks_of[row] == none) return {};
    return m.sinks[m.sinks_of[row]];
}

bool marked(const Marks& m, std::uint32_t row, std::uint32_t column) {
    const Span own = m.own[row];
    if (std::binary_search(own.begin(), own.end(), column) || in_node(m, node_of(m, row), column)) return true;
    const Span sinks = sinks_of(m, row);
    return std::binary_search(sinks.begin(), sinks.end(), column);
}

// The columns `row` is marked on, on a node of shared or alone kind: its node's, and
// those of its scheme and its sinks that the node lacks.
std::uint32_t count_of(const Marks& m, std::uint32_t row, std::uint32_t node) {
    std::uint32_t outside = 0;
    for (std::uint32_t c : m.own[row]) outside += in_node(m, node, c) ? 0 : 1;
    for (std::uint32_t c : sinks_of(m, row)) outside += in_node(m, node, c) ? 0 : 1;
    return m.nodes[node].size + outside;
}

bool row_has(const Marks& m, std::uint32_t row, Span columns) {
    return std::all_of(columns.begin(), columns.end(), [&](std::uint32_t c) { return marked(m, row, c); });
}

// One mark per column (or group) for the current epoch; a new epoch clears them all.
struct Stamps {
    std::vector<std::uint32_t> at;
    std::uint32_t epoch = 0;

    explicit Stamps(std::size_t size) : at(size, 0) {}
    void next() {
        if (++epoch != 0) return;
        std::fill(at.begin(), at.end(), 0);
        epoch = 1;
    }
    bool has(std::uint32_t k) const { return at[k] == epoch; }
    void set(std::uint32_t k) { at[k] = epoch; }
};

// (node, column) -> the node of their closure, on the seeded table.
class Memo {
public:
    void clear() { table_ = Table(); }
    std::uint32_t find(std::uint32_t node, std::uint32_t column) const {
        const std::uint64_t key = key_of(node, column);
        return table_.probe(seeded_hash(key), [&](const Slot& at) { return at.key == key; }).value_plus_one - 1;
    }
    // Adds an entry, after any for the same key (which `find` keeps returning).
    void insert(std::uint32_t node, std::uint32_t column, std::uint32_t to) {
        const std::uint64_t key = key_of(node, column);
        table_.probe(seeded_hash(key), [](const Slot&) { return false; }) = {key, to + 1};
        table_.added();
    }

private:
    struct Slot {
        std::uint64_t key;
        std::uint32_t value_plus_one;  // 0: empty
    };
    struct Policy {
        static bool empty(const Slot& slot) { return slot.value_plus_one == 0; }
        static std::uint64_t hash(const Slot& slot) { return seeded_hash(slot.key); }
    };
    using Table = OpenTable<Slot, Policy>;
    static std::uint64_t key_of(std::uint32_t node, std::uint32_t column) {
        return (std::uint64_t{node} << 32) | column;
    }

    Table table_;
};

// The nodes made this round for rows closed alone or brought up, by a seeded hash of
// their parent and delta; several nodes may share a hash.
class KeptNodes {
public:
    void clear() { table_ = Table(); }
    // The node of `hash` that `same` accepts, or none after recording `make()` under it.
    template <typename Same, typename Make>
    std::uint32_t find_or_make(std::uint64_t hash, Same same, Make make) {
        Slot& slot = table_.probe(hash, [&](const Slot& at) { return at.hash == hash && same(at.node_plus_one - 1); });
        if (slot.node_plus_one != 0) return slot.node_plus_one - 1;
        const std::uint32_t node = make();
        slot = {hash, node + 1};
        table_.added();
        return node;
    }

private:
    struct Slot {
        std::uint64_t hash;
        std::uint32_t node_plus_one;  // 0: empty
    };
    struct Policy {
        static bool empty(const Slot& slot) { return slot.node_plus_one == 0; }
        static std::uint64_t hash(const Slot& slot) { return slot.hash; }
    };
    using Table = OpenTable<Slot, Policy>;

    Table table_;
};

// An entry of a list kept as links in one vector: lists that only grow between two full
// reindexings.
struct Link {
    std::uint32_t value;
    std::uint32_t next;
};

// A list of links, with its last one so that lists join in O(1).
struct LinkList {
    std::uint32_t head = 0xFFFFFFFF;
    std::uint32_t tail = 0xFFFFFFFF;
};

// A move of a row to another node this round.
struct Move {
    std::uint32_t row;
    std::uint32_t from;
};

// A node brought up this round, whose rows now hold `to`.
struct Forward {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t rows;
};

// How a row's node stands to its scheme. A row closed alone keeps beside its scheme a
// node of the columns it gained, made for rows closed alone. Otherwise it was closed
// through shared nodes, and its node holds its scheme's columns too (whole), or all but
// some that few rows list (partial): rows that differ only in such a column share a
// node, and are closed again alone when a rule on one of those columns may act.
enum RowKind : char { alone_row = 0, whole_row = 1, partial_row = 2 };

// A column listed by at most this many schemes (64, or the square root of the rows) is
// rare, and may be left out of a partial row's node: a rule on it then looks at the
// partial rows that leave it out, at most this many. Rows that differ in a column more
// schemes list each keep a node of their own; with the root, such rows are few.
std::size_t rare_rows(const Marks& m) {
    std::size_t root = 1;
    while ((root + 1) * (root + 1) <= m.rows) ++root;
    return std::max<std::size_t>(64, root);
}

// Per column, whether it may be left out of a partial row's node: it is rare, or it
// stands on the left only of rules with no other column there (or of none). Such a
// column's rules look at the rows that leave it out only when one of them is activated,
// once a group, never for a column gained beside it: rows a0,u_i,v_j,w_k whose u_i->x,
// v_j->x, w_k->x name columns many rows list then share one node, where each kept its
// own and every round brought each up.
LargeVector<char> columns_left_out(const Marks& m, const Rules& rules, std::size_t rare) {
    LargeVector<char> out(m.columns, 0);
    for (std::uint32_t c = 0; c < m.columns; ++c) {
        const Span groups = rules.group_lhs_of[c];
        out[c] = m.own_rows[c].size() <= rare || std::all_of(groups.begin(), groups.end(), [&](std::uint32_t g) {
                     return rules.group_lhs(g).size() == 1;
                 });
    }
    return out;
}

struct Engine {
    Marks& m;
    Rules& rules;
    Until until;
    std::vector<std::vector<std::uint32_t>> active_lhs_of;  // per column: groups with an active rule
    std::vector<std::uint32_t> empty_lhs;                   // active groups with no left side
    LargeVector<std::uint32_t> rank;                        // per column: most frequent first
    Stamps columns;
    Stamps groups;
    // Per column its strongly connected component under the active one-column rules as
    // last numbered: finer than the current ones, which is all the memo needs.
    LargeVector<std::uint32_t> component;
    LargeVector<std::uint32_t> component_size;  // per component
    std::size_t unnumbered = 0;                 // active one-column rules since
    std::size_t one_column_rules = 0;           // active ones in all
    LargeVector<char> changed_flag;             // per column
    // Per row, how its node stands to its scheme (a RowKind).
    LargeVector<char> full;
    LargeVector<std::uint32_t> tested;  // per rule: the round it was last tested in
    Waiting waiting;                    // per rule: watch_of its last failed test
    std::vector<std::uint32_t> queue = {};
    std::vector<std::uint32_t> delta = {};
    std::vector<std::uint32_t> order = {};
    Memo memo = {};
    KeptNodes alone_nodes = {};  // the nodes rows closed alone made this round
    std::uint32_t base = none;   // the closure of no column
    std::uint32_t jumps = 0;     // closures under way that went on from a memo's node
    std::vector<std::uint32_t> changed = {};
    std::vector<std::uint32_t> fresh_groups = {};  // groups with a rule activated this round
    std::uint32_t round_start = 0;                 // the nodes made before this round
    std::vector<Move> moves = {};
    // Where the marks are: per column the nodes whose delta holds it and the rows marked
    // on it; per node its children and the rows that point at it (a row that moved on
    // is skipped). Flat lists as of the last full reindex, and links for what came since.
    FlatLists column_nodes = {};
    FlatLists children = {};
    FlatLists node_rows = {};
    std::uint32_t indexed_nodes = 0;
    std::vector<std::uint32_t> column_head = {};
    std::vector<std::uint32_t> child_head = {};
    std::vector<std::uint32_t> row_head = {};
    std::vector<Link> links = {};
    std::vector<std::uint64_t> holders = {};
    std::size_t reindex_cost = 0;   // the work of a full reindex, as of the last one
    std::size_t since_reindex = 0;  // the work of the links since
    std::vector<std::uint32_t> outer_stack = {};
    std::vector<std::uint32_t> inner_stack = {};
    Columns gaps = {};
    Columns needed = {};
    std::array<Columns, 4> rows = {};  // scratch lists of rows
    // This round's nodes to bring up: (node << 32 | group) for the groups activated this
    // round whose left side a node holds (it was found on one of their columns), and per
    // node the round it or a node above it was found in.
    std::vector<std::uint64_t> entry_seeds = {};
    std::vector<std::uint32_t> affected_in = {};
    std::vector<std::uint32_t> affected_nodes = {};
    std::vector<std::uint32_t> path = {};
    std::vector<std::uint32_t> seeds = {};
    // This round's gains of nodes brought up (the columns their successor adds), as
    // asked for: spans of gain_columns, found through the memo.
    std::vector<std::uint32_t> gain_columns = {};
    std::vector<std::pair<std::size_t, std::size_t>> gain_spans = {};
    std::uint32_t round = 1;
    // Rows closed again that had gained marks before, and nodes brought up.
    std::size_t again = 0;
    // Per node: the rows whose node it is now (through forwards too), the rows listed
    // on it, and the nodes forwarded into it since the last reindex that rows are
    // listed on (the list of a node forwarded on joins its successor's).
    std::vector<std::uint32_t> weight = {};
    std::vector<std::uint32_t> direct = {};
    std::vector<LinkList> forwarded = {};
    std::vector<Forward> forwards = {};       // this round's
    std::vector<std::uint32_t> visited = {};  // per node: the walk over rows that last saw it
    std::uint32_t walk = 0;
    LargeVector<std::uint32_t> rechecked = {};  // per row: the round its rare columns were last looked at
    std::size_t rare = 64;                      // rare_rows
    LargeVector<char> left_out = {};            // per column: columns_left_out
    // Per column: the head of the links to the partial rows that leave it out of their
    // node (a row closed again since is skipped).
    std::vector<std::uint32_t> partial_head = {};
    // Per column: the head of the links to the rows with it among their sinks, and how
    // many sinks the rows hold.
    std::vector<std::uint32_t> sink_head = {};
    std::size_t sink_total = 0;
};

void link(Engine& e, std::uint32_t& head, std::uint32_t value) {
    e.links.push_back({value, head});
    head = static_cast<std::uint32_t>(e.links.size() - 1);
}

void note_change(Engine& e, std::uint32_t column) {
    if (e.changed_flag[column]) return;
    e.changed_flag[column] = 1;
    e.changed.push_back(column);
}

// Takes queued columns until none is left, firing every active group whose left side
// `member` holds through `add`; false once the work passes `budget`.
template <typename Member, typename Add>
bool close_queue(Engine& e, Member member, Add add, std::size_t budget) {
    std::size_t work = 0;
    while (!e.queue.empty()) {
        const std::uint32_t q = e.queue.back();
        e.queue.pop_back();
        for (std::uint32_t g : e.active_lhs_of[q]) {
            if (++work > budget) return false;
            if (e.groups.has(g)) continue;
            const Span lhs = e.rules.group_lhs(g);
            bool holds = true;
            for (std::uint32_t c : lhs) {
                ++work;
                if (!member(c)) {
                    holds = false;
                    break;
                }
            }
            if (!holds) continue;
            e.groups.set(g);
            for (std::uint32_t rule = e.rules.first_active[g]; rule != no_rule; rule = e.rules.next_active[rule]) {
                work += e.rules.rhs[rule].size();
                if (work > budget) return false;
                for (std::uint32_t y : e.rules.rhs[rule]) add(y);
            }
        }
    }
    return true;
}

// Fires the active rules of group `g` through `add`; false once their right sides pass
// `budget`.
template <typename Add>
bool fire(Engine& e, std::uint32_t g, Add add, std::size_t& budget) {
    e.groups.set(g);
    for (std::uint32_t rule = e.rules.first_active[g]; rule != no_rule; rule = e.rules.next_active[rule]) {
        const Span rhs = e.rules.rhs[rule];
        if (rhs.size() > budget) return false;
        budget -= rhs.size();
        for (std::uint32_t y : rhs) add(y);
    }
    return true;
}

void start_closure(Engine& e) {
    e.columns.next();
    e.groups.next();
    e.delta.clear();
    e.queue.clear();
}

// A node of `parent`'s columns and e.delta's.
std::uint32_t new_node(Engine& e, std::uint32_t parent) {
    Marks& m = e.m;
    if (m.nodes.size() >= none - 1) throw std::length_error("too many sets of marks");
    std::sort(e.delta.begin(), e.delta.end());
    const Node& above = m.nodes[parent];
    const auto size = static_cast<std::uint32_t>(above.size + e.delta.size());
    m.nodes.push_back({parent, size, m.deltas.size(), static_cast<std::uint32_t>(e.delta.size()), above.depth + 1});
    m.deltas.insert(m.deltas.end(), e.delta.begin(), e.delta.end());
    return static_cast<std::uint32_t>(m.nodes.size() - 1);
}

// A node of `parent`'s columns and e.delta's, the one made this round if it is the same:
// rows that gain the same marks alone (every row of a star) keep one set between them,
// not one each, and so do nodes brought up onto one successor with the same delta (the
// nodes of rows a0,e_k that each gained z in an earlier round, beside a chain, become
// one, where each was brought up every round after). O(|delta|) expected, as making the
// node is.
std::uint32_t kept_node(Engine& e, std::uint32_t parent, bool alone) {
    std::sort(e.delta.begin(), e.delta.end());
    const std::uint64_t key = seeded_hash(seeded_hash(e.delta) ^ parent ^ (alone ? 0 : std::uint64_t{1} << 40));
    const auto same = [&](std::uint32_t kept) {
        const Node& node = e.m.nodes[kept];
        const Span delta = delta_of(e.m, kept);
        return node.parent == parent && node.alone == alone &&
               std::equal(delta.begin(), delta.end(), e.delta.begin(), e.delta.end());
    };
    return e.alone_nodes.find_or_make(key, same, [&] {
        const std::uint32_t node = new_node(e, parent);
        e.m.nodes[node].alone = alone;
        return node;
    });
}

std::uint32_t step(Engine& e, std::uint32_t from, std::uint32_t column);

// Puts `row` on `node`, keeping the count of rows per node. A row that holds `node`
// already, through forwards, stays as it is: it is listed where it stands, and a row
// pointed at its node's successor without a move would be listed nowhere.
void place_row(Engine& e, std::uint32_t row, std::uint32_t node) {
    if (node == node_of(e.m, row)) return;
    if (e.weight.size() < e.m.nodes.size()) e.weight.resize(e.m.nodes.size(), 0);
    if (e.direct.size() < e.m.nodes.size()) e.direct.resize(e.m.nodes.size(), 0);
    --e.weight[node_of(e.m, row)];
    ++e.weight[node];
    --e.direct[e.m.node[row]];
    ++e.direct[node];
    e.m.node[row] = node;
}

// The memo's closure of `y` alone, for a closure from `from` that reached `y` to go on
// from, with `from`'s columns added: rows whose small closures each reach one wide
// closure (every column upstream of a large cycle) then share it, where each would keep
// a copy on top of its own. Only when it is at least twice `from`'s size, so that
// walking `from`'s columns costs no more than the copy it saves.
std::uint32_t base_jump(const Engine& e, std::uint32_t from, std::uint32_t y) {
    if (e.base == none || from == e.base) return none;
    const std::uint32_t known = e.memo.find(e.base, e.component[y]);
    if (known == none || e.m.nodes[known].size < 2 * std::size_t{e.m.nodes[from].size}) return none;
    return known;
}

// The closure of `from` (closed) with `column` (or, given none, of no column at all).
std::uint32_t extend(Engine& e, std::uint32_t from, std::uint32_t column) {
    start_closure(e);
    const auto member = [&](std::uint32_t y) { return e.columns.has(y) || in_node(e.m, from, y); };
    bool derived = false;
    std::uint32_t known = none;  // a node this closure holds, from the memo
    bool known_lacks_from = false;
    const auto add = [&](std::uint32_t y) {
        if (member(y)) return;
        e.columns.set(y);
        e.delta.push_back(y);
        e.queue.push_back(y);
        if (!derived) return;
        note_change(e, y);
        // The closure holds the memo's node for `y`; go on from there.
        if (known == none && column != none && e.jumps < 64) {
            known = e.memo.find(from, e.component[y]);
            if (known == none) known = base_jump(e, from, y), known_lacks_from = known != none;
        }
        if (known != none) e.queue.clear();
    };
    if (column == none) {
        derived = true;
        for (std::uint32_t g : e.empty_lhs) {
            std::size_t unbounded = std::numeric_limits<std::size_t>::max();
            fire(e, g, add, unbounded);
        }
    } else {
        // Rows reach this node through any column of `column`'s component: for those
        // whose scheme lists another, `column` is a new mark.
        derived = e.component_size[e.component[column]] > 1;
        add(column);
        derived = true;
    }
    close_queue(e, member, add, std::numeric_limits<std::size_t>::max());
    if (known == none) return e.delta.empty() ? from : new_node(e, from);
    // Each jump nests one more closure, so their depth is bounded.
    std::vector<std::uint32_t> found = e.delta;
    if (known_lacks_from) {
        for (std::uint32_t n = from; n != 0; n = e.m.nodes[n].parent) {
            const Span delta = delta_of(e.m, n);
            found.insert(found.end(), delta.begin(), delta.end());
        }
    }
    ++e.jumps;
    for (std::uint32_t c : found) {
        if (!in_node(e.m, known, c)) known = step(e, known, c);
    }
    --e.jumps;
    return known;
}

// The node of `from` (closed) with `column`, from the memo or made.
std::uint32_t step(Engine& e, std::uint32_t from, std::uint32_t column) {
    std::uint32_t next = e.memo.find(from, e.component[column]);
    if (next == none) {
        next = extend(e, from, column);
        e.memo.insert(from, e.component[column], next);
    }
    return next;
}

bool node_has(const Marks& m, std::uint32_t node, Span columns) {
    return std::all_of(columns.begin(), columns.end(), [&](std::uint32_t c) { return in_node(m, node, c); });
}

// The closure of `node` (closed under the rules active before this round) with `more`
// under the active rules, where `seeds` are the groups activated this round that it
// holds: only `more`, their right sides and what follows from them are new.
std::uint32_t fire_seeds(Engine& e, std::uint32_t node, const std::vector<std::uint32_t>& seeds, Span more = {}) {
    start_closure(e);
    const auto member = [&](std::uint32_t y) { return e.columns.has(y) || in_node(e.m, node, y); };
    const auto add = [&](std::uint32_t y) {
        if (member(y)) return;
        e.columns.set(y);
        e.delta.push_back(y);
        e.queue.push_back(y);
        note_change(e, y);
    };
    for (std::uint32_t c : more) add(c);
    std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    for (std::uint32_t g : seeds) fire(e, g, add, unbounded);
    close_queue(e, member, add, unbounded);
    return e.delta.empty() ? node : kept_node(e, node, false);
}

// The closure of `up` (closed) with `more`, columns the rows to come already hold.
std::uint32_t widen(Engine& e, std::uint32_t up, Span more) {
    start_closure(e);
    const auto member = [&](std::uint32_t y) { return e.columns.has(y) || in_node(e.m, up, y); };
    const auto take = [&](std::uint32_t y) {
        if (member(y)) return false;
        e.columns.set(y);
        e.delta.push_back(y);
        e.queue.push_back(y);
        return true;
    };
    for (std::uint32_t c : more) take(c);
    close_queue(
        e, member,
        [&](std::uint32_t y) {
            if (take(y)) note_change(e, y);
        },
        std::numeric_limits<std::size_t>::max());
    return e.delta.empty() ? up : kept_node(e, up, false);
}

constexpr std::uint32_t upgrade_key = none;  // the memo's column for an upgrade

// Whether `node` holds the left side of a rule activated this round, as found at the
// round's start (tableau nodes, not those made for rows closed alone).
bool affected(const Engine& e, std::uint32_t node) {
    return node < e.affected_in.size() && e.affected_in[node] == e.round;
}

// The groups activated this round found held by `node` through a column of its delta:
// with its parent's, every one whose left side it holds.
void seeds_of(const Engine& e, std::uint32_t node, std::vector<std::uint32_t>& out) {
    out.clear();
    const auto first = std::lower_bound(e.entry_seeds.begin(), e.entry_seeds.end(), std::uint64_t{node} << 32);
    for (auto it = first; it != e.entry_seeds.end() && (*it >> 32) == node; ++it) {
        out.push_back(static_cast<std::uint32_t>(*it));
    }
}

constexpr std::uint32_t gain_key = none - 1;  // the memo's column for a node's gain

// The columns `up`, the node `parent` was brought up to this round, holds beyond
// `parent`, once per round; false if they are not found on `up`'s way up through the
// nodes made this round (never, as upgrades are made, but then the caller widens). Costs
// the deltas on that way: the work that brought `parent` up.
bool gain_of(Engine& e, std::uint32_t parent, std::uint32_t up, Span& gain) {
    std::uint32_t at = e.memo.find(parent, gain_key);
    if (at == none) {
        const std::size_t start = e.gain_columns.size();
        for (std::uint32_t q = up; q >= e.round_start; q = e.m.nodes[q].parent) {
            for (std::uint32_t c : delta_of(e.m, q)) {
                if (!in_node(e.m, parent, c)) e.gain_columns.push_back(c);
            }
        }
        at = static_cast<std::uint32_t>(e.gain_spans.size());
        e.gain_spans.emplace_back(start, e.gain_columns.size() - start);
        e.memo.insert(parent, gain_key, at);
    }
    const auto [start, size] = e.gain_spans[at];
    gain = Span(e.gain_columns.data() + start, size);
    return size == e.m.nodes[up].size - e.m.nodes[parent].size;
}

// The closure of `node` (closed before this round) with `gain`, the columns its parent
// gained this round, under this round's rules: as `widen` on the parent's successor
// would, but as a child of `node`, so that a node whose delta is wider than what its
// parent gained is not copied (a row's node that gains a column of its own each round
// beside a chain would be copied each round, quadratic in all).
std::uint32_t stack(Engine& e, std::uint32_t node, Span gain) {
    seeds_of(e, node, e.seeds);
    return fire_seeds(e, node, e.seeds, gain);
}

// The node of `node`'s columns (closed before this round) under this round's rules, once
// for all the rows on it. When its parent holds a new rule's left side too, the parent is
// brought up first (once for all its children) and the node's delta put on top, where
// it is hash-consed with any node made so this round (nodes that gained the same columns
// in different rounds then become one), or the parent's gain on the node where the delta
// is more than four times wider (plus four): copying that each round would cost more
// than the gain; otherwise the new rules it holds fire on it. Walks up without
// recursion, however deep.
std::uint32_t upgrade(Engine& e, std::uint32_t node) {
    std::vector<std::uint32_t>& path = e.path;
    path.clear();
    for (std::uint32_t n = node; e.memo.find(n, upgrade_key) == none; n = e.m.nodes[n].parent) {
        path.push_back(n);
        const std::uint32_t parent = e.m.nodes[n].parent;
        if (parent == 0 || !affected(e, parent)) break;
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const std::uint32_t n = *it;
        const std::uint32_t parent = e.m.nodes[n].parent;
        const std::uint32_t up = parent != 0 && affected(e, parent) ? e.memo.find(parent, upgrade_key) : parent;
        std::uint32_t done = n;
        if (up != parent) {
            Span gain;
            const bool less =
                4 * std::size_t{e.m.nodes[up].size - e.m.nodes[parent].size} + 4 < e.m.nodes[n].delta_size;
            done = less && gain_of(e, parent, up, gain) ? stack(e, n, gain) : widen(e, up, delta_of(e.m, n));
        } else {
            seeds_of(e, n, e.seeds);
            if (!e.seeds.empty()) done = fire_seeds(e, n, e.seeds);
        }
        e.memo.insert(n, upgrade_key, done);
    }
    return e.memo.find(node, upgrade_key);
}

// Brings the closure of no column up to this round's rules.
void upgrade_base(Engine& e) {
    if (e.base == none) return;
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t g : e.fresh_groups) {
        if (node_has(e.m, e.base, e.rules.group_lhs(g))) seeds.push_back(g);
    }
    if (seeds.empty()) return;
    const std::uint32_t before = e.base;
    e.base = fire_seeds(e, e.base, seeds);
    e.memo.insert(before, upgrade_key, e.base);
}

// Closes `row` (not full) alone from its marks, within a budget of its scheme's width
// for all the marks it gained alone; false past it. A row that gains more shares its
// closure with rows like it, and never keeps a long chain of nodes of its own.
bool close_alone(Engine& e, std::uint32_t row, const std::vector<std::uint32_t>& seeds) {
    Marks& m = e.m;
    const std::uint32_t before = m.node[row];
    start_closure(e);
    const std::size_t own = m.own[row].size();
    const std::size_t gained = m.count[row] - own;
    if (gained >= 64 + 8 * own) return false;
    std::size_t budget = 64 + 8 * own - gained;
    const auto member = [&](std::uint32_t y) { return e.columns.has(y) || marked(m, row, y); };
    const auto add = [&](std::uint32_t y) {
        if (member(y)) return;
        e.columns.set(y);
        e.delta.push_back(y);
        e.queue.push_back(y);
    };
    for (std::uint32_t g : seeds) {
        if (!fire(e, g, add, budget)) return false;
    }
    if (e.delta.size() > budget || !close_queue(e, member, add, budget - e.delta.size())) return false;
    for (std::uint32_t y : e.delta) note_change(e, y);
    if (e.delta.empty()) return true;
    place_row(e, row, kept_node(e, before, true));
    m.count[row] += static_cast<std::uint32_t>(e.delta.size());
    return true;
}

// The closure of no column, as a node of its own even when it holds none: partial rows
// whose rare columns add nothing sit on it, and a rule with no left side that passes
// later brings it up (the root is never brought up), and those rows with it.
std::uint32_t base_node(Engine& e) {
    const std::uint32_t base = extend(e, 0, none);
    if (base != 0) return base;
    e.delta.clear();
    return new_node(e, 0);
}

// Whether the closure of `node` (closed) with the columns of `rare` adds at most `budget`
// columns besides those, within as much work; if so they are in e.delta.
bool adds_within(Engine& e, std::uint32_t node, Span rare, std::size_t budget) {
    start_closure(e);
    const auto member = [&](std::uint32_t y) { return e.columns.has(y) || in_node(e.m, node, y); };
    for (std::uint32_t c : rare) {
        if (member(c)) continue;
        e.columns.set(c);
        e.queue.push_back(c);
    }
    const bool within = close_queue(
        e, member,
        [&](std::uint32_t y) {
            if (member(y)) return;
            e.columns.set(y);
            e.delta.push_back(y);
            e.queue.push_back(y);
        },
        budget);
    return within && e.delta.size() <= budget;
}

// Where the columns of `rare` (most frequent first) lead too far together: walks those
// of the first few that lead far alone through the memo from `node`, and returns the
// node reached, with e.delta holding what the rest add on top of it (adds_within); none
// if they still lead far. A frequent column whose closure grows each round (a0 in rows
// a0,u_i,v_j,w_k beside a chain a_k->a_k+1) is then shared through the memo, and the
// columns that add little (u_i->x) go on top, so that all those rows share one node. At
// most a few closures within `budget` each.
std::uint32_t walk_far(Engine& e, std::uint32_t node, Span rare, std::size_t budget) {
    constexpr std::size_t tries = 8;
    std::vector<std::uint32_t>& far = e.rows[1];
    far.clear();
    for (std::size_t k = 0; k < rare.size() && k < tries; ++k) {
        if (!adds_within(e, node, rare.subspan(k, 1), budget)) far.push_back(rare[k]);
    }
    if (far.empty() || far.size() == rare.size()) return none;
    for (std::uint32_t c : far) {
        if (!in_node(e.m, node, c)) node = step(e, node, c);
    }
    return adds_within(e, node, rare, budget) ? node : none;
}

// Adds `more` (columns no rule has on its left side, none marked in `row`) to the sinks
// of `row`, listed under each column as rows marked there.
void add_sinks(Engine& e, std::uint32_t row, const std::vector<std::uint32_t>& more) {
    Marks& m = e.m;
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
    e.sink_total += more.size();
    for (std::uint32_t c : more) {
        link(e, e.sink_head[c], row);
        ++e.holders[c];
    }
}

// Forgets the sinks of `row`, about to be closed from its scheme, which finds them
// again. Its places in the lists under each column stay until the next reindex: a row
// listed there is marked on the column all the same.
void drop_sinks(Engine& e, std::uint32_t row) {
    Marks& m = e.m;
    if (row >= m.sinks_of.size() || m.sinks_of[row] == none) return;
    Columns& sinks = m.sinks[m.sinks_of[row]];
    e.sink_total -= sinks.size();
    Columns().swap(sinks);
    m.sinks_of[row] = none;
}

// The node of `row`, a partial row, once adds_within(node, its rare columns) put in
// e.delta what they add (within a budget: rare columns that lead far are better walked
// through the memo, where rows that reach the same columns share the walk): `node` with
// those columns some rule has on its left side, shared with the rows whose rare columns
// add the same, while the sinks stay beside it with the row's. Rows a0,e_k that gain z_k
// in round k (by a_k,e_k->z_k) then stand on one node of a0's closure, where each kept a
// node of its own that every round after brought up.
std::uint32_t beside_sinks(Engine& e, std::uint32_t row, std::uint32_t node) {
    const Span held = sinks_of(e.m, row);
    const auto new_mark = [&](std::uint32_t c) { return !std::binary_search(held.begin(), held.end(), c); };
    e.delta.erase(std::partition(e.delta.begin(), e.delta.end(), new_mark), e.delta.end());
    for (std::uint32_t y : e.delta) note_change(e, y);
    const auto leads = [&](std::uint32_t c) { return !e.rules.lhs_of[c].empty(); };
    const auto sinks = std::partition(e.delta.begin(), e.delta.end(), leads);
    Columns& beside = e.rows[3];
    beside.assign(sinks, e.delta.end());
    e.delta.erase(sinks, e.delta.end());
    add_sinks(e, row, beside);
    return e.delta.empty() ? node : kept_node(e, node, false);
}

// Puts `row` on `node`, which holds its scheme's columns but perhaps some of `rare`: the
// row is partial on those it leaves out, and listed under each of them.
void settle_row(Engine& e, std::uint32_t row, std::uint32_t node, Span rare) {
    Marks& m = e.m;
    place_row(e, row, node);
    bool outside = false;
    for (std::uint32_t c : rare) {
        if (in_node(m, node, c)) continue;
        outside = true;
        link(e, e.partial_head[c], row);
    }
    m.count[row] = count_of(m, row, node);
    e.full[row] = outside ? partial_row : whole_row;
}

// Closes `row` from its scheme by walking its columns that many schemes list, most
// frequent first, through shared nodes, and then its rare ones on top: its node then
// holds its scheme's columns too, or all but some rare ones.
void close_shared(Engine& e, std::uint32_t row) {
    Marks& m = e.m;
    if (e.base == none) e.base = base_node(e);
    drop_sinks(e, row);  // closed from its scheme, it finds them again
    const Span own = m.own[row];
    e.order.clear();
    Columns& rare = e.rows[0];
    rare.clear();
    for (std::uint32_t c : own) (e.left_out[c] ? rare : e.order).push_back(c);
    std::sort(e.order.begin(), e.order.end(), [&](std::uint32_t a, std::uint32_t b) { return e.rank[a] < e.rank[b]; });
    std::uint32_t node = e.base;
    const auto walk = [&](Span columns) {
        for (std::uint32_t c : columns) {
            if (!in_node(m, node, c)) node = step(e, node, c);
        }
    };
    walk(e.order);
    if (!rare.empty()) {
        const std::size_t budget = 16 + 2 * own.size();
        std::uint32_t partial = adds_within(e, node, rare, budget) ? beside_sinks(e, row, node) : none;
        if (partial == none) {
            std::sort(rare.begin(), rare.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return e.rank[a] < e.rank[b]; });
            const std::uint32_t walked = walk_far(e, node, rare, budget);
            if (walked != none) partial = beside_sinks(e, row, walked);
        }
        if (partial != none) {
            node = partial;
        } else {
            walk(rare);
        }
    }
    settle_row(e, row, node, rare);
}

// Closes again the partial row `row`, whose node (brought up to this round's rules) holds
// its scheme's columns but some rare ones: those go on top of that node, as when it was
// first closed, so that rows closed again in different rounds stand on the node their
// other columns share (rows a0,e_k that gain z in round k, beside a chain, all stand on
// one node of a0's closure and z). Walked from the root, as close_shared does, each took
// a copy of a0's closure of its own, brought up every round after. Closed by
// close_shared when the rare columns lead far.
void close_partial_again(Engine& e, std::uint32_t row) {
    const Marks& m = e.m;
    const std::uint32_t node = node_of(m, row);
    Columns& rare = e.rows[0];
    rare.clear();
    for (std::uint32_t c : m.own[row]) {
        if (e.left_out[c] && !in_node(m, node, c)) rare.push_back(c);
    }
    if (!adds_within(e, node, rare, 16 + 2 * m.own[row].size())) return close_shared(e, row);
    settle_row(e, row, beside_sinks(e, row, node), rare);
}

// Numbers the columns so that two share a number when each follows from the other by
// active rules with one column on the left: along a ring of such rules, every column
// has the same closure over any node, and the memo is asked once for all of them.
void number_components(Engine& e) {
    const std::size_t columns = e.m.columns;
    e.unnumbered = 0;
    IdLists next;  // per column: the right sides of its active one-column rules
    next.reserve(columns, columns);
    for (std::uint32_t c = 0; c < columns; ++c) {
        for (std::uint32_t g : e.active_lhs_of[c]) {
            if (e.rules.group_lhs(g).size() != 1) continue;
            for (std::uint32_t rule = e.rules.first_active[g]; rule != no_rule; rule = e.rules.next_active[rule]) {
                for (std::uint32_t y : e.rules.rhs[rule]) next.add(y);
            }
        }
        next.end_list();
    }
    const Components found = strongly_connected(columns, [&](std::uint32_t c) { return Successors{next[c]}; });
    e.component.assign(found.of.begin(), found.of.end());
    e.component_size.assign(found.count, 0);
    for (std::uint32_t c : found.of) ++e.component_size[c];
}

// Keeps the nodes some row points at (or below) and the closure of no column, and
// indexes where the marks are, from scratch.
void index_marks(Engine& e) {
    Marks& m = e.m;
    if (e.unnumbered > 0) number_components(e);
    for (std::uint32_t row = 0; row < m.rows; ++row) m.node[row] = node_of(m, row);
    std::vector<std::uint32_t> renumber(m.nodes.size(), none);
    renumber[0] = 0;
    const auto keep = [&](std::uint32_t node) {
        for (std::uint32_t n = node; renumber[n] == none; n = m.nodes[n].parent) renumber[n] = 1;
    };
    for (std::uint32_t row = 0; row < m.rows; ++row) keep(m.node[row]);
    if (e.base != none) keep(e.base);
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
    if (e.base != none) e.base = renumber[e.base];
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
    e.children = invert(parent_of, m.nodes.size());
    e.node_rows = invert(node_of, m.nodes.size());
    e.column_nodes = invert(delta_lists, m.columns);
    std::vector<std::uint64_t> below(m.nodes.size(), 0);
    for (std::size_t n = m.nodes.size(); n-- > 1;) {
        below[n] += e.node_rows[n].size();
        below[m.nodes[n].parent] += below[n];
    }
    e.holders.assign(m.columns, 0);
    for (std::uint32_t c = 0; c < m.columns; ++c) {
        std::uint64_t h = m.own_rows[c].size();
        for (std::uint32_t n : e.column_nodes[c]) h += below[n];
        e.holders[c] = h;
    }
    e.sink_head.assign(m.columns, none);
    e.indexed_nodes = static_cast<std::uint32_t>(m.nodes.size());
    e.column_head.assign(m.columns, none);
    e.child_head.assign(m.nodes.size(), none);
    e.row_head.assign(m.nodes.size(), none);
    e.forwarded.assign(m.nodes.size(), {});
    m.forward.assign(m.nodes.size(), none);
    e.weight.assign(m.nodes.size(), 0);
    for (std::uint32_t row = 0; row < m.rows; ++row) ++e.weight[m.node[row]];
    e.direct = e.weight;
    e.visited.assign(m.nodes.size(), 0);
    e.links.clear();
    e.partial_head.assign(m.columns, none);
    for (std::uint32_t row = 0; row < m.rows; ++row) {
        for (std::uint32_t c : sinks_of(m, row)) {
            if (in_node(m, m.node[row], c)) continue;
            link(e, e.sink_head[c], row);
            ++e.holders[c];
        }
        if (e.full[row] != partial_row) continue;
        for (std::uint32_t c : m.own[row]) {
            if (!in_node(m, m.node[row], c)) link(e, e.partial_head[c], row);
        }
    }
    e.reindex_cost = m.rows + m.columns + m.nodes.size() + m.deltas.size() + m.own.total() + e.sink_total;
    e.since_reindex = 0;
}

// The work of indexing the nodes made this round (their deltas), the rows moved and the
// nodes brought up.
std::size_t link_cost(const Engine& e) {
    std::size_t cost = e.moves.size() + e.forwards.size();
    for (std::size_t n = e.round_start; n < e.m.nodes.size(); ++n) cost += 1 + e.m.nodes[n].delta_size;
    return cost;
}

// Adds to `holders` the rows that reached each node made this round, moved or forwarded
// onto it or onto a node below it, for each column of its delta: counted per node, not
// per row, so that rows whose nodes share a long chain made this round (each row of a
// chain closes to a different tail) cost the chain once, not once each. A row that held
// such a column before is counted again, so holders only bound; a reindex counts them
// exactly.
void count_holders(Engine& e) {
    const Marks& m = e.m;
    const std::size_t start = e.round_start;
    if (m.nodes.size() == start) return;
    std::vector<std::uint64_t> reached(m.nodes.size() - start, 0);
    for (const Forward& f : e.forwards) {
        if (f.to >= start) reached[f.to - start] += f.rows;
    }
    for (const Move& move : e.moves) {
        if (m.node[move.row] >= start) ++reached[m.node[move.row] - start];
    }
    for (std::size_t n = m.nodes.size(); n-- > start;) {
        const std::uint64_t rows = reached[n - start];
        if (rows == 0) continue;
        if (const std::uint32_t parent = m.nodes[n].parent; parent >= start) reached[parent - start] += rows;
        for (std::uint32_t c : delta_of(m, static_cast<std::uint32_t>(n))) e.holders[c] += rows;
    }
}

// Indexes the marks this round added: by links while their work stays below a full
// reindex's since the last one, and by a full reindex past that.
void index_changes(Engine& e) {
    Marks& m = e.m;
    e.since_reindex += link_cost(e);
    if (e.since_reindex >= e.reindex_cost) {
        index_marks(e);
        return;
    }
    e.child_head.resize(m.nodes.size(), none);
    e.row_head.resize(m.nodes.size(), none);
    count_holders(e);
    for (auto n = static_cast<std::uint32_t>(e.round_start); n < m.nodes.size(); ++n) {
        link(e, e.child_head[m.nodes[n].parent], n);
        for (std::uint32_t c : delta_of(m, n)) link(e, e.column_head[c], n);
    }
    for (const Move& move : e.moves) link(e, e.row_head[m.node[move.row]], move.row);
}

enum class Rows { every, closed_alone };

template <typename Visit>
bool rows_below(Engine& e, std::vector<std::uint32_t>& stack, Rows rows, Visit visit);

// Calls `visit` on the rows marked on `column` (a row may come twice), every row or only
// those closed alone, until it returns true.
template <typename Visit>
bool any_row(Engine& e, std::uint32_t column, std::vector<std::uint32_t>& stack, Rows rows, Visit visit) {
    const Marks& m = e.m;
    for (std::uint32_t row : m.own_rows[column]) {
        if (rows == Rows::closed_alone && e.full[row]) continue;
        if (visit(row)) return true;
    }
    // Rows with sinks are closed through shared nodes.
    for (std::uint32_t l = e.sink_head[column]; rows == Rows::every && l != none; l = e.links[l].next) {
        if (visit(e.links[l].value)) return true;
    }
    stack.assign(e.column_nodes[column].begin(), e.column_nodes[column].end());
    for (std::uint32_t l = e.column_head[column]; l != none; l = e.links[l].next) stack.push_back(e.links[l].value);
    return rows_below(e, stack, rows, visit);
}

// Calls `visit` on the rows on the nodes of `stack` and below them, until it returns
// true.
template <typename Visit>
bool rows_below(Engine& e, std::vector<std::uint32_t>& stack, Rows rows, Visit visit) {
    const Marks& m = e.m;
    // The rows listed on node `n` (a row that moved on is skipped).
    const auto listed = [&](std::uint32_t n) {
        const auto at = [&](std::uint32_t row) { return m.node[row] == n && visit(row); };
        if (n < e.indexed_nodes && std::any_of(e.node_rows[n].begin(), e.node_rows[n].end(), at)) return true;
        if (n >= e.row_head.size()) return false;
        for (std::uint32_t l = e.row_head[n]; l != none; l = e.links[l].next) {
            if (at(e.links[l].value)) return true;
        }
        return false;
    };
    // A node's rows are those listed on it and on the nodes forwarded into it; a node
    // may be reached both ways, and is looked at once.
    if (e.visited.size() < m.nodes.size()) e.visited.resize(m.nodes.size(), 0);
    if (++e.walk == 0) std::fill(e.visited.begin(), e.visited.end(), 0), e.walk = 1;
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        if (e.visited[n] == e.walk) continue;
        e.visited[n] = e.walk;
        // Below a node of rows that hold their schemes, every node is one too.
        if (rows == Rows::closed_alone && !m.nodes[n].alone) continue;
        if (listed(n)) return true;
        if (n < e.forwarded.size()) {
            for (std::uint32_t l = e.forwarded[n].head; l != none; l = e.links[l].next) {
                if (listed(e.links[l].value)) return true;
            }
        }
        if (n < e.indexed_nodes) {
            for (std::uint32_t child : e.children[n]) stack.push_back(child);
        }
        if (n >= e.child_head.size()) continue;
        for (std::uint32_t l = e.child_head[n]; l != none; l = e.links[l].next) stack.push_back(e.links[l].value);
    }
    return false;
}

std::uint32_t rarest(const Engine& e, Span columns) {
    return *std::min_element(columns.begin(), columns.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return e.holders[a] < e.holders[b]; });
}

// Whether a row other than `row` holds all of `columns`. Every row at or below a node on
// the rarest column that holds them all does: those are looked at first, so that rows
// on that column's other nodes, which lack another column, are walked only when no
// such node has a row (rows a_k,c,d_k and a_k,a_k+1 that close to tails of one chain,
// where the rule a_k,c->d_k looked through the a_j,a_j+1 rows for one with c).
bool other_row_has(Engine& e, std::uint32_t row, Span columns) {
    if (columns.empty()) return e.m.rows >= 2;
    const std::uint32_t pick = rarest(e, columns);
    std::vector<std::uint32_t>& stack = e.inner_stack;
    stack.clear();
    const auto holding = [&](std::uint32_t n) {
        if (node_has(e.m, n, columns)) stack.push_back(n);
    };
    for (std::uint32_t n : e.column_nodes[pick]) holding(n);
    for (std::uint32_t l = e.column_head[pick]; l != none; l = e.links[l].next) holding(e.links[l].value);
    if (rows_below(e, stack, Rows::every, [&](std::uint32_t other) { return other != row; })) return true;
    return any_row(e, pick, e.inner_stack, Rows::every,
                   [&](std::uint32_t other) { return other != row && row_has(e.m, other, columns); });
}

// Whether two rows pass both tests of `rule`. Every passing pair has a row marked on any
// one of the rule's columns, so the rows of a rare one are the candidates; a candidate's
// partner holds the left side and the candidate's gaps on the right.
bool passes(Engine& e, std::uint32_t rule) {
    const Span lhs = e.rules.lhs[rule];
    const Span rhs = e.rules.rhs[rule];
    for (std::uint32_t x : lhs) {
        if (e.holders[x] < 2) return false;
    }
    for (std::uint32_t y : rhs) {
        if (e.holders[y] == 0) return false;  // no pair covers it
    }
    // A candidate on the right side that lacks the left side costs one look; one on the
    // left side can cost a search for its partner among the left side's rows.
    std::uint32_t pick = rarest(e, rhs);
    if (!lhs.empty()) {
        const std::uint64_t left = e.holders[rarest(e, lhs)];
        if (left * left < e.holders[pick]) pick = rarest(e, lhs);
    }
    bool found = false;
    any_row(e, pick, e.outer_stack, Rows::every, [&](std::uint32_t a) {
        if (!row_has(e.m, a, lhs)) return false;
        e.gaps.clear();
        for (std::uint32_t y : rhs) {
            if (!marked(e.m, a, y)) e.gaps.push_back(y);
        }
        if (e.gaps.empty()) {
            // Any second row on the left side joins it; without one, no row has a partner.
            found = other_row_has(e, a, lhs);
            return true;
        }
        e.needed.assign(lhs.begin(), lhs.end());
        e.needed.insert(e.needed.end(), e.gaps.begin(), e.gaps.end());
        found = other_row_has(e, a, e.needed);
        return found;
    });
    return found;
}

// What must change before `rule`, which has just failed its test, can pass, besides a
// column of its left side (the rows holding that side are then others): watch_left
// when fewer than two rows hold the left side, else a column of the right side that no
// row holding the left side holds, else any column (or when more than a few rows hold
// the left side). Rules whose right side gains marks round after round are then not
// tested again each round while their left side is not held twice (rules a_k,e_k->z
// beside a chain, with z gained every round) or while the rows that hold it lack one
// column (p->a_1..a_n, with the a's gained one a round by other rows). A few rows
// looked at, and a look at each for each column of the right side until one is lacked.
std::uint32_t watch_of(Engine& e, std::uint32_t rule) {
    const Span lhs = e.rules.lhs[rule];
    if (lhs.empty()) return watch_any;
    constexpr std::size_t few = 64;
    Columns& holding = e.rows[2];
    holding.clear();
    std::size_t looked = 0;
    const bool many = any_row(e, rarest(e, lhs), e.outer_stack, Rows::every, [&](std::uint32_t row) {
        if (++looked > few) return true;
        if (row_has(e.m, row, lhs) && std::find(holding.begin(), holding.end(), row) == holding.end()) {
            holding.push_back(row);
        }
        return false;
    });
    if (many) return watch_any;
    if (holding.size() < 2) return watch_left;
    for (std::uint32_t y : e.rules.rhs[rule]) {
        const auto lacks = [&](std::uint32_t row) { return !marked(e.m, row, y); };
        if (std::all_of(holding.begin(), holding.end(), lacks)) return y;
    }
    return watch_any;
}

// The rows of `rows` (ascending) that are also in `list` (ascending), into `out`: each
// of the shorter list looked up in the longer, so a frequent column costs a search, not
// a walk over its rows; lists of like length are walked together, O(both).
void keep_common(Span rows, Span list, Columns& out) {
    out.clear();
    const Span shorter = rows.size() <= list.size() ? rows : list;
    const Span longer = rows.size() <= list.size() ? list : rows;
    if (longer.size() <= 16 * shorter.size()) {
        std::size_t j = 0;
        for (std::uint32_t r : shorter) {
            while (j < longer.size() && longer[j] < r) ++j;
            if (j == longer.size()) break;
            if (longer[j] == r) out.push_back(r);
        }
        return;
    }
    for (std::uint32_t r : shorter) {
        if (std::binary_search(longer.begin(), longer.end(), r)) out.push_back(r);
    }
}

// The first test of `rule`, while every row holds its scheme alone: the rows on X and on
// each column of Y are read from the columns' sorted lists of rows, which lie together,
// where a test per row reads each row's scheme from somewhere else. Undecided (nullopt)
// when X is empty or frequent (the rows on it are not listed), or Y has three or more
// columns and no row on X holds them all.
std::optional<bool> passes_on_schemes(Engine& e, std::uint32_t rule) {
    const Marks& m = e.m;
    const Span lhs = e.rules.lhs[rule];
    const Span rhs = e.rules.rhs[rule];
    if (lhs.empty()) return std::nullopt;
    for (std::uint32_t x : lhs) {
        if (e.holders[x] < 2) return false;
    }
    const std::uint32_t first = rarest(e, lhs);
    constexpr std::size_t listed = 32;
    if (m.own_rows[first].size() > listed) return std::nullopt;
    auto& [x_rows, common, y_rows, on_y] = e.rows;
    Span on_x = m.own_rows[first];
    for (std::uint32_t x : lhs) {
        if (x == first) continue;
        keep_common(on_x, m.own_rows[x], common);
        x_rows.swap(common);
        on_x = x_rows;
        if (on_x.size() < 2) return false;
    }
    // The rows on X that hold every column of Y so far.
    Span all_y = on_x;
    for (std::uint32_t y : rhs) {
        keep_common(on_x, m.own_rows[y], on_y);
        if (on_y.empty()) return false;  // no row on X holds y
        keep_common(all_y, on_y, common);
        y_rows.swap(common);
        all_y = y_rows;
    }
    // A row on X holding Y joins any other; without one, two rows each lacking the
    // other's column of a two-column Y do.
    if (!all_y.empty() || rhs.size() <= 2) return true;
    return std::nullopt;
}

void activate(Engine& e, std::uint32_t rule) {
    const std::uint32_t g = e.rules.group[rule];
    if (e.rules.lhs[rule].size() == 1) ++e.unnumbered, ++e.one_column_rules;
    if (!e.groups.has(g)) e.groups.set(g), e.fresh_groups.push_back(g);
    if (!e.rules.activate(rule)) return;
    const Span lhs = e.rules.group_lhs(g);
    if (lhs.empty()) e.empty_lhs.push_back(g);
    for (std::uint32_t c : lhs) e.active_lhs_of[c].push_back(g);
}

// Calls `visit` on the nodes (of rows that hold their schemes) whose delta holds `column`.
template <typename Visit>
void nodes_on(Engine& e, std::uint32_t column, Visit visit) {
    for (std::uint32_t n : e.column_nodes[column]) {
        if (!e.m.nodes[n].alone) visit(n);
    }
    for (std::uint32_t l = e.column_head[column]; l != none; l = e.links[l].next) {
        if (!e.m.nodes[e.links[l].value].alone) visit(e.links[l].value);
    }
}

// The nodes to bring up this round, as e.entry_seeds and e.affected_in say: those that
// hold the left side of a group activated this round (found on its columns: the node
// where the last of them joined has it in its delta), and every node below them.
void find_affected(Engine& e) {
    const Marks& m = e.m;
    e.entry_seeds.clear();
    for (std::uint32_t g : e.fresh_groups) {
        const Span lhs = e.rules.group_lhs(g);
        if (lhs.empty()) {
            const auto entry = [&](std::uint32_t n) {
                if (!m.nodes[n].alone) e.entry_seeds.push_back(std::uint64_t{n} << 32 | g);
            };
            for (std::uint32_t n : e.children[0]) entry(n);
            for (std::uint32_t l = e.child_head[0]; l != none; l = e.links[l].next) entry(e.links[l].value);
            continue;
        }
        for (std::uint32_t c : lhs) {
            nodes_on(e, c, [&](std::uint32_t n) {
                if (node_has(m, n, lhs)) e.entry_seeds.push_back(std::uint64_t{n} << 32 | g);
            });
        }
    }
    std::sort(e.entry_seeds.begin(), e.entry_seeds.end());
    e.entry_seeds.erase(std::unique(e.entry_seeds.begin(), e.entry_seeds.end()), e.entry_seeds.end());
    e.affected_in.resize(m.nodes.size(), 0);
    e.affected_nodes.clear();
    std::vector<std::uint32_t>& stack = e.outer_stack;
    stack.clear();
    const auto take = [&](std::uint32_t n) {
        if (e.affected_in[n] == e.round) return;
        e.affected_in[n] = e.round;
        e.affected_nodes.push_back(n);
        stack.push_back(n);
    };
    for (std::uint64_t entry : e.entry_seeds) take(static_cast<std::uint32_t>(entry >> 32));
    while (!stack.empty()) {
        const std::uint32_t n = stack.back();
        stack.pop_back();
        const auto below = [&](std::uint32_t child) { take(child); };
        if (n < e.indexed_nodes) {
            for (std::uint32_t child : e.children[n]) below(child);
        }
        if (n >= e.child_head.size()) continue;
        for (std::uint32_t l = e.child_head[n]; l != none; l = e.links[l].next) below(e.links[l].value);
    }
}

// Sorts (row << 32 | group) pairs by row and then group: by counting when they are
// many beside the rows (every row of a star closed alone each round), as a sort per
// round would cost a log factor on top of the round's work.
void sort_by_row(std::vector<std::uint64_t>& pairs, std::size_t rows) {
    if (pairs.size() < 1024 || 4 * pairs.size() < rows) {
        std::sort(pairs.begin(), pairs.end());
        return;
    }
    std::vector<std::uint32_t> start(rows + 1, 0);
    for (std::uint64_t p : pairs) ++start[(p >> 32) + 1];
    for (std::size_t r = 0; r < rows; ++r) start[r + 1] += start[r];
    std::vector<std::uint64_t> sorted(pairs.size());
    for (std::uint64_t p : pairs) sorted[start[p >> 32]++] = p;
    // Within a row, a few groups: sorted in place.
    for (std::size_t k = 0; k < sorted.size();) {
        std::size_t end = k + 1;
        while (end < sorted.size() && (sorted[end] >> 32) == (sorted[k] >> 32)) ++end;
        if (end - k > 1)
            std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(k),
                      sorted.begin() + static_cast<std::ptrdiff_t>(end));
        k = end;
    }
    pairs.swap(sorted);
}

// The rows closed alone to close this round, ascending: (row << 32 | group) for those
// marked on the left side of each group activated this round.
std::vector<std::uint64_t> rows_to_close(Engine& e) {
    const Marks& m = e.m;
    std::vector<std::uint64_t> pairs;
    for (std::uint32_t g : e.fresh_groups) {
        const Span lhs = e.rules.group_lhs(g);
        if (lhs.empty()) {
            for (std::uint64_t row = 0; row < m.rows; ++row) {
                if (!e.full[row]) pairs.push_back(row << 32 | g);
            }
            continue;
        }
        any_row(e, rarest(e, lhs), e.outer_stack, Rows::closed_alone, [&](std::uint32_t row) {
            if (row_has(m, row, lhs)) pairs.push_back(std::uint64_t{row} << 32 | g);
            return false;
        });
    }
    sort_by_row(pairs, m.rows);
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

LargeVector<std::uint32_t> frequent_first(const Marks& m) {
    LargeVector<std::uint32_t> by_rank(m.columns);
    for (std::uint32_t c = 0; c < m.columns; ++c) by_rank[c] = c;
    std::stable_sort(by_rank.begin(), by_rank.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m.own_rows[a].size() > m.own_rows[b].size(); });
    LargeVector<std::uint32_t> rank(m.columns);
    for (std::uint32_t r = 0; r < m.columns; ++r) rank[by_rank[r]] = r;
    return rank;
}

// Orders `rows` (row, node) by the component furthest up among each row's columns that
// lead somewhere, those furthest down first (components are numbered sinks first);
// stable. A column on no active rule's left side closes to itself, wherever it is
// numbered: rows a_k,d_k of a chain a_k->a_k+1, each d_k alone, go by their a_k. And
// the rare columns count before the frequent ones, which rows walk first and share:
// rows a_k,c,d_k, all with c, go by their a_k too.
void deepest_first(const Engine& e, std::span<std::pair<std::uint32_t, std::uint32_t>> rows) {
    const auto highest = [&](std::uint32_t row) {
        std::uint32_t top = 0;
        std::uint32_t top_rare = 0;
        for (std::uint32_t c : e.m.own[row]) {
            if (e.active_lhs_of[c].empty()) continue;
            std::uint32_t& high = e.left_out[c] ? top_rare : top;
            high = std::max(high, e.component[c] + 1);  // none wraps to 0
        }
        if (top_rare != 0) top = top_rare;
        return top;
    };
    std::vector<std::uint64_t> keyed;
    keyed.reserve(rows.size());
    for (std::size_t j = 0; j < rows.size(); ++j) keyed.push_back(std::uint64_t{highest(rows[j].first)} << 32 | j);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ordered;
    ordered.reserve(rows.size());
    for (std::uint64_t key : keyed) ordered.push_back(rows[static_cast<std::uint32_t>(key)]);
    std::copy(ordered.begin(), ordered.end(), rows.begin());
}

// Whether bits are worth their size: once the sets kept for the rows pass a quarter of
// one bit per cell, the marks are dense, and bits close them with a word per 64 rows
// where sets cost a step per mark. Turning sooner saves the time of building sets the
// bits replace; later, memory. Bits of at most 128 MiB come sooner, at a sixteenth:
// there the time matters more. And once rows that had gained marks were closed again
// more than an eighth of the bits' words times, the time spent pays for writing them:
// rows that share their marks but are all closed again each round (a0,b_k beside a chain
// a_k->a_k+1) cost R steps a round on sets, R / 64 on bits.
bool worth_bits(const Engine& e) {
    const Marks& m = e.m;
    const std::size_t words = m.deltas.size() + m.tries.size() + m.trie_of.size() + e.sink_total;
    const std::size_t sets = words * sizeof(std::uint32_t) + m.nodes.size() * sizeof(Node);
    constexpr std::size_t cheap_bits = std::size_t{128} << 20;
    if ((m.bits_beyond <= cheap_bits ? 16 : 4) * sets > m.bits_beyond) return true;
    return e.again * 8 > m.bits_beyond / sizeof(std::uint64_t);
}

enum class RoundEnd { carry_on, full_row, too_dense };

// Notes that `row`, on node `from` before, was closed, and whether the round stops there.
RoundEnd row_closed(Engine& e, std::uint32_t row, std::uint32_t from) {
    const Marks& m = e.m;
    if (m.node[row] != from) e.moves.push_back({row, from});
    if (e.until == Until::full_row && m.count[row] == m.columns) return RoundEnd::full_row;
    e.again += from != 0;
    return worth_bits(e) ? RoundEnd::too_dense : RoundEnd::carry_on;
}

// Sends the rows of `n` on to `up`: `up`'s list of nodes forwarded into it takes `n`, if
// rows are listed on it, and `n`'s list, so that a chain of forwards round after round
// leaves one list of the nodes rows are listed on, not a chain to walk.
void forward_into(Engine& e, std::uint32_t n, std::uint32_t up) {
    Marks& m = e.m;
    if (m.forward.size() < m.nodes.size()) m.forward.resize(m.nodes.size(), none);
    if (e.weight.size() < m.nodes.size()) e.weight.resize(m.nodes.size(), 0);
    if (e.forwarded.size() < m.nodes.size()) e.forwarded.resize(m.nodes.size(), {});
    m.forward[n] = up;
    LinkList& into = e.forwarded[up];
    const auto join = [&](LinkList list) {
        if (list.head == none) return;
        (into.head == none ? into.head : e.links[into.tail].next) = list.head;
        into.tail = list.tail;
    };
    if (n < e.direct.size() && e.direct[n] > 0) {
        e.links.push_back({n, none});
        const auto l = static_cast<std::uint32_t>(e.links.size() - 1);
        join({l, l});
    }
    join(std::exchange(e.forwarded[n], {}));
}

// Brings up the nodes of rows closed through shared nodes that hold a left side of this
// round's rules (or lie below one), each once for all its rows, which follow it by a
// forward: a round costs those nodes, not their rows.
RoundEnd bring_up_nodes(Engine& e) {
    Marks& m = e.m;
    find_affected(e);
    e.forwards.clear();
    for (std::uint32_t n : e.affected_nodes) {
        if (n >= e.weight.size() || e.weight[n] == 0 || resolve(m, n) != n) continue;
        const std::uint32_t up = upgrade(e, n);
        if (up == n) continue;
        forward_into(e, n, up);
        e.forwards.push_back({n, up, e.weight[n]});
        e.weight[up] += std::exchange(e.weight[n], 0);
        ++e.again;
        if (e.until == Until::full_row && m.nodes[up].size == m.columns) return RoundEnd::full_row;
        if (worth_bits(e)) return RoundEnd::too_dense;
    }
    return RoundEnd::carry_on;
}

// Calls `visit` on the partial rows that leave a column of `lhs` other than `but` out
// of their node.
template <typename Visit>
void partial_rows_on(Engine& e, Span lhs, std::uint32_t but, Visit visit) {
    const Marks& m = e.m;
    for (std::uint32_t p : lhs) {
        if (p == but) continue;
        for (std::uint32_t l = e.partial_head[p]; l != none; l = e.links[l].next) {
            const std::uint32_t row = e.links[l].value;
            if (e.full[row] == partial_row && !in_node(m, node_of(m, row), p)) visit(row);
        }
    }
}

// Closes again, alone, the partial rows a rule may now act on through a rare column of
// theirs that their node lacks: a rule activated this round with such a column on its
// left side, or an active one whose left side also holds a column some node gained this
// round. Every other partial row is closed: its node is, and no rule on its rare columns
// has its left side newly held. Costs at most rare_rows rows per column of those left
// sides, and only rows that are partial on it.
RoundEnd close_partial_rows(Engine& e) {
    Marks& m = e.m;
    std::vector<std::uint32_t> rows;
    // Whether group g's rules would add a mark to `row`.
    const auto acts_on = [&](std::uint32_t row, std::uint32_t g) {
        if (!row_has(m, row, e.rules.group_lhs(g))) return false;
        for (std::uint32_t rule = e.rules.first_active[g]; rule != no_rule; rule = e.rules.next_active[rule]) {
            if (!row_has(m, row, e.rules.rhs[rule])) return true;
        }
        return false;
    };
    const auto take = [&](std::uint32_t g) {
        return [&, g](std::uint32_t row) {
            if (e.rechecked[row] != e.round && acts_on(row, g)) rows.push_back(row);
        };
    };
    for (std::uint32_t g : e.fresh_groups) partial_rows_on(e, e.rules.group_lhs(g), none, take(g));
    for (std::size_t k = 0;; ++k) {
        for (std::uint32_t row : rows) {
            if (e.rechecked[row] == e.round) continue;
            e.rechecked[row] = e.round;
            const std::uint32_t from = node_of(m, row);
            close_partial_again(e, row);
            if (const RoundEnd end = row_closed(e, row, from); end != RoundEnd::carry_on) return end;
        }
        rows.clear();
        if (k == e.changed.size()) return RoundEnd::carry_on;
        const std::uint32_t y = e.changed[k];
        for (std::uint32_t g : e.active_lhs_of[y]) {
            const Span lhs = e.rules.group_lhs(g);
            if (lhs.size() > 1) partial_rows_on(e, lhs, y, take(g));
        }
    }
}

// Activates `fresh` and closes again the rows marked on one of their left sides, each
// from its marks. Stops when a row is full and that is all that was asked, or as soon as
// bits are worth their size (the rules stay active, so closing every row under them on
// bits finishes the round).
RoundEnd run_round(Engine& e, const std::vector<std::uint32_t>& fresh) {
    Marks& m = e.m;
    ++e.round;
    e.fresh_groups.clear();
    e.groups.next();
    for (std::uint32_t rule : fresh) activate(e, rule);
    // Numbering costs O(C + rules): only once the rules it would add are a share of that.
    if (e.unnumbered > 0 && 4 * e.unnumbered >= m.columns + e.one_column_rules) number_components(e);
    e.memo.clear();
    e.gain_columns.clear();
    e.gain_spans.clear();
    e.alone_nodes.clear();
    e.round_start = static_cast<std::uint32_t>(m.nodes.size());
    e.moves.clear();
    upgrade_base(e);
    if (const RoundEnd end = bring_up_nodes(e); end != RoundEnd::carry_on) return end;
    const std::vector<std::uint64_t> pairs = rows_to_close(e);
    std::vector<std::uint32_t> seeds;
    // Rows closed through shared nodes go after the others, in row order until one of
    // them walks far (beyond 64 marks, and an eighth of the rows left, which pays for
    // sorting them); the rest then go those whose columns lie furthest down the
    // one-column rules first (components are numbered sinks first), so that a row
    // further up finds the closures of the columns it derives in the memo, where in row
    // order each row of a chain written downwards would walk a tail of its own.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shared;  // (row, its node before)
    // Once most rows of a round fail to close alone, trying the rest alone is waste.
    std::size_t alone = 0;
    std::size_t failed = 0;
    for (std::size_t k = 0; k < pairs.size();) {
        const auto row = static_cast<std::uint32_t>(pairs[k] >> 32);
        seeds.clear();
        for (; k < pairs.size() && (pairs[k] >> 32) == row; ++k) seeds.push_back(static_cast<std::uint32_t>(pairs[k]));
        const std::uint32_t from = m.node[row];
        const bool try_alone = m.rows_alone && failed <= 64 + 2 * alone;
        if (try_alone && close_alone(e, row, seeds)) {
            ++alone;
        } else {
            failed += try_alone ? 1 : 0;
            shared.emplace_back(row, from);
            continue;
        }
        if (const RoundEnd end = row_closed(e, row, from); end != RoundEnd::carry_on) return end;
    }
    bool sorted = false;
    for (std::size_t k = 0; k < shared.size(); ++k) {
        const auto [row, from] = shared[k];
        const std::uint32_t before = m.count[row];
        close_shared(e, row);
        if (const RoundEnd end = row_closed(e, row, from); end != RoundEnd::carry_on) return end;
        const std::size_t walk = m.count[row] - before;
        const std::size_t left = shared.size() - k - 1;
        constexpr std::size_t long_walk = 64;
        if (sorted || e.component.empty() || left < 2 || walk <= long_walk || 8 * walk < left) continue;
        sorted = true;
        // The order follows the rings as numbered last; when one-column rules came since
        // (a chain's, all in this round, fewer than a quarter of C + K), the order is
        // as good as the column ids, and each row walks a tail of its own. Numbering
        // them costs O(C + K), which the walks the order saves pay for; the memo's keys
        // are components, so it starts again.
        if (e.unnumbered > 0 && walk * left >= m.columns + e.one_column_rules) {
            number_components(e);
            e.memo.clear();
        }
        deepest_first(e, std::span(shared).subspan(k + 1));
    }
    if (const RoundEnd end = close_partial_rows(e); end != RoundEnd::carry_on) return end;
    e.memo.clear();
    index_changes(e);
    return RoundEnd::carry_on;
}

// Turns the shared form into one bit per cell. Each node's columns are written once for
// all the rows on it, a word per block of 64 rows that holds one of them: at most a
// write per mark the rows hold, and one per 64 rows where many rows share a node (every
// row of a star, or of a chain's closure). O(R + nodes + those writes).
void to_bits(Marks& m) {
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

}  // namespace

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

namespace {

// Points every row at the node it holds now and counts its marks: rows that followed
// their node's forwards, and partial rows, whose rare columns may have been derived.
void settle_rows(Marks& m, const LargeVector<char>& kind) {
    for (std::uint32_t row = 0; row < m.rows; ++row) {
        m.node[row] = node_of(m, row);
        if (kind[row] != alone_row) m.count[row] = count_of(m, row, m.node[row]);
    }
    m.forward.clear();
}

RoundEnd run_rounds(Marks& m, Rules& rules, Until until) {
    Engine e{m,
             rules,
             until,
             std::vector<std::vector<std::uint32_t>>(m.columns),
             {},
             frequent_first(m),
             Stamps(m.columns),
             Stamps(rules.groups()),
             LargeVector<std::uint32_t>(m.columns),
             LargeVector<std::uint32_t>(m.columns, 1),
             0,
             0,
             LargeVector<char>(m.columns, 0),
             LargeVector<char>(m.rows, 0),
             LargeVector<std::uint32_t>(rules.size(), 0),
             Waiting(rules)};
    for (std::uint32_t c = 0; c < m.columns; ++c) e.component[c] = c;
    e.rechecked.assign(m.rows, 0);
    e.rare = rare_rows(m);
    e.left_out = columns_left_out(m, rules, e.rare);
    index_marks(e);
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t rule = 0; rule < rules.size(); ++rule) {
        const std::optional<bool> decided = passes_on_schemes(e, rule);
        if (decided ? *decided : passes(e, rule)) fresh.push_back(rule);
    }
    while (!fresh.empty()) {
        const RoundEnd end = run_round(e, fresh);
        if (end != RoundEnd::carry_on) {
            settle_rows(m, e.full);
            return end;
        }
        fresh.clear();
        for (std::uint32_t column : e.changed) {
            e.changed_flag[column] = 0;
            // True when it tests the rule now.
            const auto test = [&](std::uint32_t rule) {
                if (rules.active[rule] || e.tested[rule] == e.round) return false;
                e.tested[rule] = e.round;
                if (passes(e, rule)) {
                    fresh.push_back(rule);
                } else {
                    e.waiting.wait(rule, watch_of(e, rule));
                }
                return true;
            };
            for (std::uint32_t rule : rules.lhs_of[column]) test(rule);
            e.waiting.on_change(column, test);
        }
        e.changed.clear();
    }
    settle_rows(m, e.full);
    return RoundEnd::carry_on;
}

}  // namespace

Outcome shared_chase(Marks& m, Rules& rules, Until until) {
    switch (run_rounds(m, rules, until)) {
        case RoundEnd::carry_on:
            return Outcome::done;
        case RoundEnd::full_row:
            return Outcome::full_row;
        case RoundEnd::too_dense:
            break;
    }
    to_bits(m);
    dense_chase(m, rules);
    return Outcome::done;
}

}  // namespace lossless::marking
