#include "tableau/full_chase.h"

#include <algorithm>
#include <limits>
#include <span>
#include <tuple>
#include <vector>

#include "base/open_table.h"
#include "base/seeded_hash.h"
#include "problem/problem.h"
#include "tableau/closure.h"
#include "tableau/dependencies.h"
#include "tableau/never_reached.h"

namespace lossless {

namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 29);
}

// From a 64-bit key to a 32-bit value, on the seeded table: `find_or_add` walks the
// slots the key may stand in until `accept` says so, and the table doubles at half full.
class HashTable {
public:
    // All zero: empty.
    struct Slot {
        std::uint64_t key;
        std::uint32_t tag;  // caller's field compared beside the key
        std::uint32_t value_plus_one;
    };

    // The value of the first slot with `key` and `tag` for which `accept` holds, or
    // `none` after storing `value` for them.
    template <class Accept>
    std::uint32_t find_or_add(std::uint64_t key, std::uint32_t tag, std::uint32_t value, Accept accept) {
        Slot& slot = slots_.probe(seeded_hash(key), [&](const Slot& at) {
            return at.key == key && at.tag == tag && accept(at.value_plus_one - 1);
        });
        if (slot.value_plus_one != 0) return slot.value_plus_one - 1;
        slot = {key, tag, value + 1};
        slots_.added();
        return none;
    }

    std::uint32_t find(std::uint64_t key) const {
        const Slot& slot = slots_.probe(seeded_hash(key), [&](const Slot& at) { return at.key == key; });
        return slot.value_plus_one - 1;  // none when empty
    }

    // Calls `f(key, value)` for every slot filled, in no fixed order.
    template <class F>
    void for_each(F f) const {
        slots_.for_each([&](const Slot& slot) { f(slot.key, slot.value_plus_one - 1); });
    }

private:
    struct Policy {
        static bool empty(const Slot& slot) { return slot.value_plus_one == 0; }
        static std::uint64_t hash(const Slot& slot) { return seeded_hash(slot.key); }
    };

    OpenTable<Slot, Policy> slots_;
};

std::uint64_t cell_key(std::uint32_t row, std::uint32_t column) { return (std::uint64_t{row} << 32) | column; }

// Which element a cell has, if any: a hash table over the cells that have one, until
// they fill a sixteenth of an array over all cells that takes at most 128 MB; from then
// on that array (every lookup one read, in the row's own stretch of memory).
class CellIndex {
public:
    static constexpr std::size_t dense_cells = std::size_t{1} << 25;

    CellIndex(std::size_t rows, std::size_t columns)
        : columns_(columns), cells_(columns != 0 && rows <= dense_cells / columns ? rows * columns : 0) {
        if (cells_ != 0 && cells_ <= (std::size_t{1} << 20)) dense_.assign(cells_, none);
    }

    bool dense() const { return !dense_.empty(); }

    std::uint32_t find(std::uint32_t row, std::uint32_t column) const {
        if (dense()) return dense_[std::size_t{row} * columns_ + column];
        return sparse_.find(cell_key(row, column));
    }

    // The element of the cell, or `none` after giving it `element`.
    std::uint32_t find_or_add(std::uint32_t row, std::uint32_t column, std::uint32_t element) {
        if (dense()) {
            std::uint32_t& slot = dense_[std::size_t{row} * columns_ + column];
            if (slot != none) return slot;
            slot = element;
            return none;
        }
        const std::uint32_t found =
            sparse_.find_or_add(cell_key(row, column), 0, element, [](std::uint32_t) { return true; });
        if (found == none && ++sparse_count_ * 16 >= cells_ && cells_ != 0) to_dense();
        return found;
    }

    // Calls `f(row, column, element)` for every cell that has an element.
    template <class F>
    void for_each(F f) const {
        for (std::size_t k = 0; k < dense_.size(); ++k) {
            if (dense_[k] != none) {
                f(static_cast<std::uint32_t>(k / columns_), static_cast<std::uint32_t>(k % columns_), dense_[k]);
            }
        }
        sparse_.for_each([&](std::uint64_t key, std::uint32_t value) {
            f(static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), value);
        });
    }

private:
    void to_dense() {
        dense_.assign(cells_, none);
        sparse_.for_each([&](std::uint64_t key, std::uint32_t value) {
            dense_[(key >> 32) * columns_ + (key & 0xFFFFFFFFU)] = value;
        });
        sparse_ = HashTable{};
    }

    std::size_t columns_;
    std::size_t cells_;  // rows x columns while an array over them may be taken, else 0
    std::size_t sparse_count_ = 0;
    std::vector<std::uint32_t> dense_;
    HashTable sparse_;
};

// Congruence closure. Per column, the symbols form a union-find whose classes keep
// circular lists of their members; element `column` is the column's distinguished
// symbol. A cell gets an element only once it holds something other than its row's own
// symbol (a scheme's cells from the start, others when a merge reaches them): a cell
// without one is a class of its own, which no other row agrees with.
//
// A row's signature for a dependency is the dependency and the classes of the row's
// left-side cells; two rows with the same signature agree on the left side, so their
// right sides merge. Signatures go into a table that keeps the first row to have each;
// a hit is confirmed by comparing the two rows' classes afresh, so a hash collision never
// merges rows that disagree. A row signed long ago may since have moved to other classes,
// but classes only grow: if its old signature equals a row's signature now, the two rows
// agree now. When two classes merge, only the members of the smaller one change class,
// so only they are signed again: each cell moves O(log rows) times.
struct State {
    State(std::size_t rows, std::size_t columns) : cells(rows, columns) {}
    std::uint32_t rows = 0;
    struct Element {
        std::uint32_t parent;
        std::uint32_t size;   // per root: members, the distinguished one included
        std::uint32_t label;  // per root: `rows` if distinguished, else its lowest row
        std::uint32_t next;   // circular member lists
        std::uint32_t row;    // whose cell; `rows` for a distinguished symbol
    };
    std::vector<Element> e;
    CellIndex cells;
    MergedDependencies dependencies;
    IdLists lhs_of;  // per column: the dependencies whose left side holds it
    HashTable signatures;
    std::vector<std::uint32_t> roots;  // scratch: one row's classes on a left side
    std::vector<std::uint32_t> moved;  // scratch: the rows a merge moves
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> merges;  // dependency, row, row
    std::uint64_t work = 0;
    std::uint64_t work_budget = 0;
    // A row watched for the verdict: the chase stops once it holds only distinguished
    // symbols. `target_distinguished` counts its distinguished cells.
    std::uint32_t target = none;
    std::uint32_t target_distinguished = 0;
    std::uint32_t columns = 0;

    bool out_of_work() const { return work > work_budget; }
    bool target_full() const { return target != none && target_distinguished == columns; }
    bool done() const { return out_of_work() || target_full(); }
};

std::uint32_t find(State& s, std::uint32_t x) {
    while (s.e[x].parent != x) {
        s.e[x].parent = s.e[s.e[x].parent].parent;
        x = s.e[x].parent;
    }
    return x;
}

std::uint32_t add_element(State& s, std::uint32_t row, std::uint32_t label) {
    const auto x = static_cast<std::uint32_t>(s.e.size());
    s.e.push_back({x, 1, label, x, row});
    return x;
}

// The element of a cell, made (and charged) when the cell had none.
std::uint32_t cell_element(State& s, std::uint32_t row, std::uint32_t column) {
    const auto x = static_cast<std::uint32_t>(s.e.size());
    const std::uint32_t found = s.cells.find_or_add(row, column, x);
    if (found != none) return found;
    // A cell in the array costs a write; one in the hash table, memory and a cache miss.
    s.work += s.cells.dense() ? 2 : full_chase_cell_cost;
    return add_element(s, row, row);
}

void sign(State& s, std::uint32_t dependency, std::uint32_t row) {
    const auto lhs = s.dependencies.lhs[dependency];
    s.work += 1 + lhs.size();
    std::uint64_t hash = (dependency + 1) * 0x9E3779B97F4A7C15ULL;
    s.roots.clear();
    for (std::uint32_t c : lhs) {
        const std::uint32_t x = s.cells.find(row, c);
        if (x == none) return;  // the row's own symbol: no other row agrees with it here
        const std::uint32_t root = find(s, x);
        s.roots.push_back(root);
        hash = mix(hash ^ root);
    }
    const auto agrees = [&](std::uint32_t other) {
        for (std::size_t k = 0; k < lhs.size(); ++k) {
            if (find(s, s.cells.find(other, lhs[k])) != s.roots[k]) return false;
        }
        return true;
    };
    const std::uint32_t found = s.signatures.find_or_add(hash, dependency, row, agrees);
    if (found == none || found == row) return;
    s.merges.emplace_back(dependency, found, row);
}

void merge(State& s, std::uint32_t column, std::uint32_t row_a, std::uint32_t row_b) {
    std::uint32_t a = find(s, cell_element(s, row_a, column));
    std::uint32_t b = find(s, cell_element(s, row_b, column));
    if (a == b) return;
    if (s.e[a].size < s.e[b].size) std::swap(a, b);  // b is the smaller class
    if (s.target != none && (s.e[a].label == s.rows) != (s.e[b].label == s.rows)) {
        // The target's cell here gains the distinguished symbol when it was in the other class.
        const std::uint32_t t = s.cells.find(s.target, column);
        const std::uint32_t plain = s.e[a].label == s.rows ? b : a;
        if (t != none && find(s, t) == plain) ++s.target_distinguished;
    }
    // Signing never merges, so the scratch list is free again once the rows are signed.
    std::vector<std::uint32_t>& moved = s.moved;
    moved.clear();
    std::uint32_t member = b;
    do {
        if (s.e[member].row != s.rows) moved.push_back(s.e[member].row);
        member = s.e[member].next;
    } while (member != b);
    if (s.e[a].size == 1) moved.push_back(s.e[a].row);  // a cell no longer alone
    s.work += 2 + moved.size();
    s.e[b].parent = a;
    s.e[a].size += s.e[b].size;
    const std::uint32_t la = s.e[a].label;
    const std::uint32_t lb = s.e[b].label;
    s.e[a].label = (la == s.rows || lb == s.rows) ? s.rows : std::min(la, lb);
    std::swap(s.e[a].next, s.e[b].next);  // splices the two circles into one
    for (std::uint32_t row : moved) {
        for (std::uint32_t dependency : s.lhs_of[column]) sign(s, dependency, row);
        if (s.done()) return;
    }
}

// The distinguished symbols, each scheme's cells joined to them, and the dependencies
// indexed by left-side column.
State initial_state(const ColumnForm& form, MergedDependencies dependencies, std::uint64_t work_budget) {
    State s{form.rows.size(), form.columns};
    s.rows = static_cast<std::uint32_t>(form.rows.size());
    s.columns = static_cast<std::uint32_t>(form.columns);
    s.work_budget = work_budget;
    // Room for every cell the budget can pay for (or the tableau has), so that the
    // elements are never copied: untouched room takes no memory.
    const std::uint64_t cells = std::uint64_t{form.columns} * form.rows.size();
    s.e.reserve(form.columns + std::min<std::uint64_t>({work_budget / 4 + form.rows.total(), cells, none / 2}));
    for (std::uint32_t c = 0; c < form.columns; ++c) add_element(s, s.rows, s.rows);
    for (std::uint32_t r = 0; r < s.rows; ++r) {
        for (const std::uint32_t c : form.rows[r]) {  // distinct
            const auto x = static_cast<std::uint32_t>(s.e.size());
            s.cells.find_or_add(r, c, x);
            add_element(s, r, r);
            s.e[x].parent = c;
            ++s.e[c].size;
            std::swap(s.e[x].next, s.e[c].next);
        }
    }
    s.work += form.columns + form.rows.total();
    s.dependencies = std::move(dependencies);
    s.lhs_of = invert(s.dependencies.lhs, form.columns);
    return s;
}

// Signs the rows that can agree with another at the start, then merges until nothing
// changes or the budget runs out.
void chase(State& s) {
    // At the start only distinguished symbols are shared, so only the rows holding one
    // left-side column can agree with another row: those of the rarest column are enough.
    for (std::uint32_t d = 0; d < s.dependencies.size() && !s.done(); ++d) {
        const auto lhs = s.dependencies.lhs[d];
        if (lhs.empty()) {
            for (std::uint32_t r = 0; r < s.rows; ++r) sign(s, d, r);
            continue;
        }
        const std::uint32_t rarest = *std::min_element(
            lhs.begin(), lhs.end(), [&](std::uint32_t x, std::uint32_t y) { return s.e[x].size < s.e[y].size; });
        s.work += lhs.size();
        for (std::uint32_t x = s.e[rarest].next; x != rarest; x = s.e[x].next) sign(s, d, s.e[x].row);
    }
    while (!s.merges.empty() && !s.done()) {
        const auto [d, a, b] = s.merges.back();
        s.merges.pop_back();
        for (std::uint32_t y : s.dependencies.rhs[d]) {
            merge(s, y, a, b);
            if (s.done()) return;
        }
    }
}

// The columns no right side of `rhs` names: only a scheme that holds all of them can
// determine every column.
marking::NeverReached never_reached(std::size_t columns, const IdLists& rhs) {
    marking::NeverReached never(columns);
    never.reach(rhs.ids);
    return never;
}

// The first row whose scheme determines every column, nothing when none does, or
// `unknown` when finding out would take more than `work_budget`. Only a scheme that holds
// every column no right side names can, so the closures are taken of those alone.
constexpr std::size_t unknown = std::numeric_limits<std::size_t>::max();

std::optional<std::size_t> first_determining_row(const ColumnForm& form, const MergedDependencies& dependencies,
                                                 std::uint64_t work_budget, std::uint64_t& work) {
    const marking::NeverReached never = never_reached(form.columns, dependencies.rhs);
    ClosureEngine closure(form.columns, dependencies.lhs, dependencies.rhs);
    for (std::size_t r = 0; r < form.rows.size(); ++r) {
        const auto scheme = form.rows[r];
        if (!never.all_in(scheme)) continue;
        closure.close_whole(scheme);
        work = form.rows.total() + closure.work();
        if (closure.order().size() == form.columns) return r;
        if (work > work_budget) return unknown;
    }
    work = form.rows.total() + closure.work();
    return std::nullopt;
}

}  // namespace

FullChaseVerdict full_chase_verdict(const ColumnForm& form, std::uint64_t work_budget,
                                    std::optional<std::size_t> known_full_row) {
    std::uint64_t work = form.lhs.total() + form.rhs.total();
    // No row can end all distinguished, under these dependencies or any they are merged into.
    if (form.columns != 0 && !never_reached(form.columns, form.rhs).some_all_in(form.rows)) {
        return {std::nullopt, CutShort::no, work + form.rows.total()};
    }
    MergedDependencies dependencies = merge_dependencies(form);
    std::uint64_t closures = 0;
    const std::optional<std::size_t> first = form.columns == 0
                                                 ? std::optional<std::size_t>(unknown)
                                                 : first_determining_row(form, dependencies, work_budget, closures);
    if (!first) return {std::nullopt, CutShort::no, work + closures};
    work += std::min(closures, work_budget);
    // No row before the first that determines every column can end all distinguished.
    if (known_full_row && *first == *known_full_row) return {known_full_row, CutShort::no, work};
    State s = initial_state(form, std::move(dependencies), work_budget - std::min(work, work_budget));
    if (*first != unknown) {
        s.target = static_cast<std::uint32_t>(*first);
        s.target_distinguished = static_cast<std::uint32_t>(form.rows[*first].size());
    }
    chase(s);
    work += s.work;
    if (s.target_full()) return {*first, CutShort::no, work};
    if (s.out_of_work()) return {known_full_row, known_full_row ? CutShort::no : CutShort::work, work};
    // Count each row's distinguished cells.
    std::vector<std::uint32_t> count(form.rows.size(), 0);
    s.cells.for_each([&](std::uint32_t row, std::uint32_t, std::uint32_t x) {
        if (s.e[find(s, x)].label == s.rows) ++count[row];
    });
    for (std::size_t r = 0; r < form.rows.size(); ++r) {
        if (count[r] == form.columns) return {r, CutShort::no, work};
    }
    return {std::nullopt, CutShort::no, work};
}

FullChase full_chase(const ColumnForm& form, std::uint64_t work_budget) {
    State s = initial_state(form, merge_dependencies(form), work_budget);
    chase(s);
    FullChase result;
    result.cut_short = s.out_of_work() ? CutShort::work : CutShort::no;
    result.rows = form.rows.size();
    result.columns = form.columns;
    s.cells.for_each([&](std::uint32_t row, std::uint32_t column, std::uint32_t x) {
        const std::uint32_t label = s.e[find(s, x)].label;
        if (label != row) result.changed.push_back({row, column, label});
    });
    std::sort(result.changed.begin(), result.changed.end(), [](const FullChase::Cell& x, const FullChase::Cell& y) {
        return std::tie(x.row, x.column) < std::tie(y.row, y.column);
    });
    return result;
}

std::optional<std::size_t> symbol_row(const FullChase& chase, std::size_t row, std::size_t column) {
    const auto at = std::lower_bound(chase.changed.begin(), chase.changed.end(), std::make_pair(row, column),
                                     [](const FullChase::Cell& cell, const std::pair<std::size_t, std::size_t>& key) {
                                         return std::tie(cell.row, cell.column) < std::tie(key.first, key.second);
                                     });
    if (at == chase.changed.end() || at->row != row || at->column != column) return row;
    if (at->symbol == chase.rows) return std::nullopt;
    return at->symbol;
}

std::optional<std::size_t> first_distinguished_row(const FullChase& chase) {
    if (chase.columns == 0) return chase.rows == 0 ? std::nullopt : std::optional<std::size_t>(0);
    std::size_t count = 0;
    for (std::size_t k = 0; k < chase.changed.size(); ++k) {
        const FullChase::Cell& cell = chase.changed[k];
        if (k == 0 || chase.changed[k - 1].row != cell.row) count = 0;
        count += cell.symbol == chase.rows ? 1 : 0;
        if (count == chase.columns) return cell.row;
    }
    return std::nullopt;
}

}  // namespace lossless
