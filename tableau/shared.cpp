// The marking test on the shared form (tableau/marks.h gives its cost model).
//
// A rule turns active once two rows pass both its tests; from then on it acts on every
// row marked on its left side, so a row's final marks are its scheme's closure under the
// active rules. The test runs in rounds. Each round activates the rules that passed,
// closes again only the rows marked on one of their left sides, and tests again only
// the rules on a column that gained marks. Rows that gain the same columns share them
// through nodes, so a star's rows all point at one set of derived columns.
#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <stdexcept>

#include "tableau/hashing.h"
#include "tableau/marks.h"

namespace lossless::marking {

namespace {

constexpr std::uint32_t none = 0xFFFFFFFF;

Span delta_of(const Marks& m, std::uint32_t node) {
    const Node& n = m.nodes[node];
    return {m.deltas.data() + n.delta_start, n.delta_size};
}

// A node's set as a persistent trie in m.tries, keyed by the column's digits of 6 bits:
// an inner node is its 64-bit map of present digits (two words) and then its children's
// places; a leaf is the map of 64 columns. A node's trie is its parent's with the delta
// inserted, copying only the paths to the new columns, so it costs O(delta x log C) words.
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

// The trie of `node` (not 0), made with those of its ancestors that have none yet.
std::uint32_t trie_of(const Marks& m, std::uint32_t node) {
    if (m.trie_of.size() < m.nodes.size()) m.trie_of.resize(m.nodes.size(), none);
    std::vector<std::uint32_t> path;
    std::uint32_t top = node;
    for (; top != 0 && m.trie_of[top] == none; top = m.nodes[top].parent) path.push_back(top);
    std::uint32_t root = top == 0 ? none : m.trie_of[top];
    const int levels = trie_levels(m);
    for (auto n = path.rbegin(); n != path.rend(); ++n) {
        const Span delta = delta_of(m, *n);
        root = trie_insert(m, root, levels, delta.data(), delta.data() + delta.size());
        m.trie_of[*n] = root;
    }
    return root;
}

// Walks up to `shallow` nodes' deltas; a node deeper than that is asked through its trie.
bool in_node(const Marks& m, std::uint32_t node, std::uint32_t column) {
    constexpr int shallow = 16;
    for (int walked = 0; node != 0; node = m.nodes[node].parent, ++walked) {
        if (node < m.trie_of.size() && m.trie_of[node] != none) return trie_has(m, m.trie_of[node], column);
        if (walked == shallow) return trie_has(m, trie_of(m, node), column);
        const Span delta = delta_of(m, node);
        if (std::binary_search(delta.begin(), delta.end(), column)) return true;
    }
    return false;
}

bool marked(const Marks& m, std::uint32_t row, std::uint32_t column) {
    const Span own = m.own[row];
    return std::binary_search(own.begin(), own.end(), column) || in_node(m, m.node[row], column);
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

// (node, column) -> the node of their closure, by open addressing on seeded hashes.
class Memo {
public:
    void clear() {
        std::vector<std::uint64_t>(64, empty).swap(keys_);
        std::vector<std::uint32_t>(64, none).swap(values_);
        size_ = 0;
    }
    std::uint32_t find(std::uint32_t node, std::uint32_t column) const {
        const std::uint64_t key = key_of(node, column);
        for (std::size_t s = slot_of(key);; s = (s + 1) & (keys_.size() - 1)) {
            if (keys_[s] == key) return values_[s];
            if (keys_[s] == empty) return none;
        }
    }
    void insert(std::uint32_t node, std::uint32_t column, std::uint32_t to) {
        if (2 * (size_ + 1) > keys_.size()) grow();
        place(key_of(node, column), to);
        ++size_;
    }

private:
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    static std::uint64_t key_of(std::uint32_t node, std::uint32_t column) {
        return (std::uint64_t{node} << 32) | column;
    }
    std::size_t slot_of(std::uint64_t key) const { return seeded_hash(key) & (keys_.size() - 1); }
    void place(std::uint64_t key, std::uint32_t to) {
        std::size_t s = slot_of(key);
        while (keys_[s] != empty) s = (s + 1) & (keys_.size() - 1);
        keys_[s] = key;
        values_[s] = to;
    }
    void grow() {
        std::vector<std::uint64_t> keys(keys_.size() * 2, empty);
        std::vector<std::uint32_t> values(values_.size() * 2, none);
        keys.swap(keys_);
        values.swap(values_);
        for (std::size_t s = 0; s < keys.size(); ++s) {
            if (keys[s] != empty) place(keys[s], values[s]);
        }
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t size_ = 0;
};

struct Engine {
    Marks& m;
    Rules& rules;
    Until until;
    std::vector<std::vector<std::uint32_t>> active_lhs_of;  // per column: groups with an active rule
    std::vector<std::uint32_t> empty_lhs;                   // active groups with no left side
    std::vector<std::uint32_t> rank;                        // per column: most frequent first
    Stamps columns;
    Stamps groups;
    std::vector<std::uint32_t> component = {};       // per column, this round
    std::vector<std::uint32_t> component_size = {};  // per component
    // Columns that may have gained marks this round, and rows to close again.
    std::vector<char> changed_flag;
    std::vector<char> affected;
    std::vector<std::uint32_t> tested;  // per rule: the round it was last tested in
    std::vector<std::uint32_t> queue = {};
    std::vector<std::uint32_t> delta = {};
    std::vector<std::uint32_t> order = {};
    Memo memo = {};
    std::uint32_t base = none;  // the closure of no column, this round
    std::uint32_t jumps = 0;    // closures under way that went on from a memo's node
    std::vector<std::uint32_t> changed = {};
    // Where the marks are, rebuilt each round: per column the nodes whose delta holds it
    // and the rows it may be marked in (at least as many as it is); per node its
    // children and the rows that point at it.
    FlatLists column_nodes = {};
    FlatLists children = {};
    FlatLists node_rows = {};
    std::vector<std::uint64_t> holders = {};
    std::vector<std::uint32_t> outer_stack = {};
    std::vector<std::uint32_t> inner_stack = {};
    Columns gaps = {};
    Columns needed = {};
    std::uint32_t round = 1;
};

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

template <typename Add>
void fire_empty_lhs(Engine& e, Add add) {
    for (std::uint32_t g : e.empty_lhs) {
        e.groups.set(g);
        for (std::uint32_t rule = e.rules.first_active[g]; rule != no_rule; rule = e.rules.next_active[rule]) {
            for (std::uint32_t y : e.rules.rhs[rule]) add(y);
        }
    }
}

// A node of `parent`'s columns and e.delta's.
std::uint32_t new_node(Engine& e, std::uint32_t parent) {
    Marks& m = e.m;
    if (m.nodes.size() >= none - 1) throw std::length_error("too many sets of marks");
    std::sort(e.delta.begin(), e.delta.end());
    const auto size = static_cast<std::uint32_t>(m.nodes[parent].size + e.delta.size());
    m.nodes.push_back({parent, size, m.deltas.size(), static_cast<std::uint32_t>(e.delta.size())});
    m.deltas.insert(m.deltas.end(), e.delta.begin(), e.delta.end());
    return static_cast<std::uint32_t>(m.nodes.size() - 1);
}

std::uint32_t step(Engine& e, std::uint32_t from, std::uint32_t column);

// The closure of `from` (closed) with `column` (or, given none, of no column at all).
std::uint32_t extend(Engine& e, std::uint32_t from, std::uint32_t column) {
    e.columns.next();
    e.groups.next();
    e.delta.clear();
    e.queue.clear();
    const auto member = [&](std::uint32_t y) { return e.columns.has(y) || in_node(e.m, from, y); };
    bool derived = false;
    std::uint32_t known = none;  // a node this closure holds, from the memo
    const auto add = [&](std::uint32_t y) {
        if (member(y)) return;
        e.columns.set(y);
        e.delta.push_back(y);
        e.queue.push_back(y);
        if (!derived) return;
        note_change(e, y);
        // The closure holds the memo's node for `y`; go on from there.
        if (known == none && column != none && e.jumps < 64) known = e.memo.find(from, e.component[y]);
        if (known != none) e.queue.clear();
    };
    if (column == none) {
        derived = true;
        fire_empty_lhs(e, add);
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
    const std::vector<std::uint32_t> found = e.delta;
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

// Closes `row` alone, within a budget of its scheme's width; false past it.
bool close_alone(Engine& e, std::uint32_t row) {
    Marks& m = e.m;
    const Span own = m.own[row];
    const std::uint32_t before = m.node[row];
    e.columns.next();
    e.groups.next();
    e.delta.clear();
    e.queue.assign(own.begin(), own.end());
    for (std::uint32_t c : own) e.columns.set(c);
    const std::size_t budget = 64 + 8 * own.size();
    const auto member = [&](std::uint32_t y) { return e.columns.has(y); };
    const auto add = [&](std::uint32_t y) {
        if (e.columns.has(y)) return;
        e.columns.set(y);
        e.delta.push_back(y);
        e.queue.push_back(y);
    };
    fire_empty_lhs(e, add);
    if (e.delta.size() > budget || !close_queue(e, member, add, budget)) return false;
    for (std::uint32_t y : e.delta) {
        if (!in_node(m, before, y)) note_change(e, y);
    }
    m.node[row] = e.delta.empty() ? 0 : new_node(e, 0);
    m.count[row] = static_cast<std::uint32_t>(own.size() + e.delta.size());
    return true;
}

// Closes `row` by walking its columns, most frequent first, through shared nodes.
void close_shared(Engine& e, std::uint32_t row) {
    Marks& m = e.m;
    if (e.base == none) e.base = extend(e, 0, none);
    const Span own = m.own[row];
    e.order.assign(own.begin(), own.end());
    std::sort(e.order.begin(), e.order.end(), [&](std::uint32_t a, std::uint32_t b) { return e.rank[a] < e.rank[b]; });
    std::uint32_t node = e.base;
    for (std::uint32_t c : e.order) {
        if (in_node(m, node, c)) continue;
        node = step(e, node, c);
    }
    m.node[row] = node;
    m.count[row] = m.nodes[node].size;
}

// Numbers the columns so that two share a number when each follows from the other by
// active rules with one column on the left: along a ring of such rules, every column
// has the same closure over any node, and the memo is asked once for all of them.
// Tarjan's strongly connected components, without recursion.
void number_components(Engine& e) {
    const std::size_t columns = e.m.columns;
    std::vector<std::uint32_t> index(columns, none);
    std::vector<std::uint32_t> low(columns, 0);
    std::vector<char> on_stack(columns, 0);
    std::vector<std::uint32_t> stack;
    struct Frame {
        std::uint32_t column;
        std::size_t group;  // place in active_lhs_of[column]
        std::uint32_t rule;
        std::size_t at;  // place in the rule's right side
    };
    std::vector<Frame> frames;
    e.component.assign(columns, none);
    e.component_size.clear();
    std::uint32_t counter = 0;
    std::uint32_t components = 0;
    // The next column `frame` leads to, or none.
    const auto next_edge = [&](Frame& f) -> std::uint32_t {
        const auto& groups = e.active_lhs_of[f.column];
        for (;;) {
            if (f.rule != no_rule && f.at < e.rules.rhs[f.rule].size()) return e.rules.rhs[f.rule][f.at++];
            if (f.rule != no_rule) {
                f.rule = e.rules.next_active[f.rule];
                f.at = 0;
                continue;
            }
            while (f.group < groups.size() && e.rules.group_lhs(groups[f.group]).size() != 1) ++f.group;
            if (f.group == groups.size()) return none;
            f.rule = e.rules.first_active[groups[f.group++]];
            f.at = 0;
        }
    };
    const auto visit = [&](std::uint32_t c) {
        index[c] = low[c] = counter++;
        stack.push_back(c);
        on_stack[c] = 1;
        frames.push_back({c, 0, no_rule, 0});
    };
    for (std::uint32_t start = 0; start < columns; ++start) {
        if (index[start] != none) continue;
        visit(start);
        while (!frames.empty()) {
            const std::uint32_t v = frames.back().column;
            const std::uint32_t w = next_edge(frames.back());
            if (w != none) {
                if (index[w] == none) {
                    visit(w);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            frames.pop_back();
            if (!frames.empty()) {
                const std::uint32_t u = frames.back().column;
                low[u] = std::min(low[u], low[v]);
            }
            if (low[v] != index[v]) continue;
            std::uint32_t member;
            e.component_size.push_back(0);
            do {
                member = stack.back();
                stack.pop_back();
                on_stack[member] = 0;
                e.component[member] = components;
                ++e.component_size.back();
            } while (member != v);
            ++components;
        }
    }
}

// Keeps the nodes some row points at (or below), and indexes where the marks are.
void index_marks(Engine& e) {
    Marks& m = e.m;
    std::vector<std::uint32_t> renumber(m.nodes.size(), none);
    renumber[0] = 0;
    for (std::uint32_t row = 0; row < m.rows; ++row) {
        for (std::uint32_t n = m.node[row]; renumber[n] == none; n = m.nodes[n].parent) renumber[n] = 1;
    }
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
    m.nodes = std::move(nodes);
    m.deltas = std::move(deltas);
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
    delta_lists.ids = m.deltas;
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
}

// Calls `visit` on the rows marked on `column` (a row may come twice) until it returns
// true.
template <typename Visit>
bool any_row(Engine& e, std::uint32_t column, std::vector<std::uint32_t>& stack, Visit visit) {
    for (std::uint32_t row : e.m.own_rows[column]) {
        if (visit(row)) return true;
    }
    for (std::uint32_t top : e.column_nodes[column]) {
        stack.assign(1, top);
        while (!stack.empty()) {
            const std::uint32_t n = stack.back();
            stack.pop_back();
            for (std::uint32_t row : e.node_rows[n]) {
                if (visit(row)) return true;
            }
            for (std::uint32_t child : e.children[n]) stack.push_back(child);
        }
    }
    return false;
}

std::uint32_t rarest(const Engine& e, Span columns) {
    return *std::min_element(columns.begin(), columns.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return e.holders[a] < e.holders[b]; });
}

// Whether a row other than `row` holds all of `columns`.
bool other_row_has(Engine& e, std::uint32_t row, Span columns) {
    if (columns.empty()) return e.m.rows >= 2;
    return any_row(e, rarest(e, columns), e.inner_stack,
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
    any_row(e, pick, e.outer_stack, [&](std::uint32_t a) {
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

void activate(Engine& e, std::uint32_t rule) {
    if (!e.rules.activate(rule)) return;
    const std::uint32_t g = e.rules.group[rule];
    const Span lhs = e.rules.group_lhs(g);
    if (lhs.empty()) e.empty_lhs.push_back(g);
    for (std::uint32_t c : lhs) e.active_lhs_of[c].push_back(g);
}

// The rows marked on the left side of one of `fresh`, ascending.
std::vector<std::uint32_t> rows_to_close(Engine& e, const std::vector<std::uint32_t>& fresh) {
    std::vector<std::uint32_t> rows;
    e.groups.next();
    for (std::uint32_t rule : fresh) {
        const std::uint32_t g = e.rules.group[rule];
        if (e.groups.has(g)) continue;
        e.groups.set(g);
        const Span lhs = e.rules.group_lhs(g);
        if (lhs.empty()) {
            for (std::uint32_t row = 0; row < e.m.rows; ++row) {
                if (!e.affected[row]) e.affected[row] = 1, rows.push_back(row);
            }
            continue;
        }
        any_row(e, rarest(e, lhs), e.outer_stack, [&](std::uint32_t row) {
            if (!e.affected[row] && row_has(e.m, row, lhs)) e.affected[row] = 1, rows.push_back(row);
            return false;
        });
    }
    std::sort(rows.begin(), rows.end());
    for (std::uint32_t row : rows) e.affected[row] = 0;
    return rows;
}

std::vector<std::uint32_t> frequent_first(const Marks& m) {
    std::vector<std::uint32_t> by_rank(m.columns);
    for (std::uint32_t c = 0; c < m.columns; ++c) by_rank[c] = c;
    std::stable_sort(by_rank.begin(), by_rank.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m.own_rows[a].size() > m.own_rows[b].size(); });
    std::vector<std::uint32_t> rank(m.columns);
    for (std::uint32_t r = 0; r < m.columns; ++r) rank[by_rank[r]] = r;
    return rank;
}

}  // namespace

bool is_marked(const Marks& m, std::uint32_t row, std::uint32_t column) {
    if (m.dense) return (m.bits[(row / 64) * m.columns + column] >> (row % 64)) & 1;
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
    columns.assign(own.begin(), own.end());
    for (std::uint32_t n = m.node[row]; n != 0; n = m.nodes[n].parent) {
        const Span delta = delta_of(m, n);
        columns.insert(columns.end(), delta.begin(), delta.end());
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

Outcome shared_chase(Marks& m, Rules& rules, Until until) {
    Engine e{m,
             rules,
             until,
             std::vector<std::vector<std::uint32_t>>(m.columns),
             {},
             frequent_first(m),
             Stamps(m.columns),
             Stamps(rules.groups()),
             {},
             {},
             std::vector<char>(m.columns, 0),
             std::vector<char>(m.rows, 0),
             std::vector<std::uint32_t>(rules.size(), 0)};
    index_marks(e);
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t rule = 0; rule < rules.size(); ++rule) {
        if (passes(e, rule)) fresh.push_back(rule);
    }
    while (!fresh.empty()) {
        ++e.round;
        for (std::uint32_t rule : fresh) activate(e, rule);
        e.memo.clear();
        e.base = none;
        number_components(e);
        // Once most rows of a round fail to close alone, trying the rest alone is waste.
        std::size_t alone = 0;
        std::size_t failed = 0;
        for (std::uint32_t row : rows_to_close(e, fresh)) {
            const bool try_alone = m.rows_alone && failed <= 64 + 2 * alone;
            if (try_alone && close_alone(e, row)) {
                ++alone;
            } else {
                failed += try_alone ? 1 : 0;
                close_shared(e, row);
            }
            if (until == Until::full_row && m.count[row] == m.columns) return Outcome::full_row;
        }
        e.memo.clear();
        index_marks(e);
        fresh.clear();
        for (std::uint32_t column : e.changed) {
            e.changed_flag[column] = 0;
            for (const Span side : {rules.lhs_of[column], rules.rhs_of[column]}) {
                for (std::uint32_t rule : side) {
                    if (rules.active[rule] || e.tested[rule] == e.round) continue;
                    e.tested[rule] = e.round;
                    if (passes(e, rule)) fresh.push_back(rule);
                }
            }
        }
        e.changed.clear();
    }
    return Outcome::done;
}

}  // namespace lossless::marking
