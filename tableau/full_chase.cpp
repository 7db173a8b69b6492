#include "tableau/full_chase.h"

#include "problem/model.h"
#include "tableau/columns.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace lossless {

namespace {

struct ColumnDependency {
    Columns lhs;
    Columns rhs;
};

// Which row first had each signature: open addressing on a hash of the signature. A
// hit is confirmed by comparing the two rows' classes afresh, so a hash collision
// never merges rows that disagree. A row signed long ago may since have moved to other
// classes, but classes only grow: if its old signature equals a row's signature now,
// the two rows agree now.
class SignatureTable {
public:
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    // The row already holding a signature with `hash` that `agrees` with, or `none`
    // after recording `row` for it.
    template <class Agrees>
    std::uint32_t find_or_add(std::uint64_t hash, std::uint32_t dependency, std::uint32_t row, Agrees agrees) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t k = hash & mask;; k = (k + 1) & mask) {
            Slot& slot = slots_[k];
            if (slot.row == none) {
                slot = {hash, dependency, row};
                ++count_;
                return none;
            }
            if (slot.hash == hash && slot.dependency == dependency && agrees(slot.row)) return slot.row;
        }
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t dependency = 0;
        std::uint32_t row = none;
    };

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.row == none) continue;
            std::size_t k = slot.hash & mask;
            while (slots_[k].row != none) k = (k + 1) & mask;
            slots_[k] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Congruence closure: per column a union-find over the rows' own symbols and the
// distinguished one (element `rows`), each class keeping a circular list of its
// members. A row's signature for a dependency is the dependency and the classes of the
// row's left-side cells; two rows with the same signature agree on the left side, so
// their right sides merge. When two classes merge, only the members of the smaller one
// change class, so only they are signed again: near-linear work in all.
struct State {
    std::size_t rows = 0;
    // Per element, column-major; the four fields side by side, since a merge or a
    // signature that reads one of an element's fields mostly reads another soon after.
    struct Element {
        std::uint32_t parent;
        std::uint32_t size;   // per root: members, the distinguished one included
        std::uint32_t label;  // per root: `rows` if distinguished, else its lowest row
        std::uint32_t next;   // circular member lists
    };
    std::vector<Element> e;
    std::vector<ColumnDependency> dependencies;
    std::vector<Columns> lhs_dependencies;  // per column
    SignatureTable signatures;
    std::vector<std::uint32_t> roots;  // scratch: one row's classes on a left side
    std::vector<std::uint32_t> moved;  // scratch: the rows a merge moves
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> merges;  // column, row, row
    std::uint64_t work = 0;
    std::uint64_t work_budget = 0;
};

std::size_t element(const State& s, std::uint32_t column, std::uint32_t local) {
    return std::size_t{column} * (s.rows + 1) + local;
}

std::uint32_t find(State& s, std::uint32_t column, std::uint32_t local) {
    const std::size_t base = element(s, column, 0);
    while (s.e[base + local].parent != local) {
        s.e[base + local].parent = s.e[base + s.e[base + local].parent].parent;
        local = s.e[base + local].parent;
    }
    return local;
}

void sign(State& s, std::uint32_t dependency, std::uint32_t row) {
    const ColumnDependency& d = s.dependencies[dependency];
    s.work += 1 + d.lhs.size();
    std::uint64_t hash = (dependency + 1) * 0x9E3779B97F4A7C15ULL;
    s.roots.clear();
    for (std::uint32_t c : d.lhs) {
        const std::uint32_t root = find(s, c, row);
        // A class of one row's own symbol alone: no other row agrees with it here.
        if (s.e[element(s, c, root)].size == 1) return;
        s.roots.push_back(root);
        hash = (hash ^ root) * 0xBF58476D1CE4E5B9ULL;
        hash ^= hash >> 31;
    }
    const auto agrees = [&](std::uint32_t other) {
        for (std::size_t k = 0; k < d.lhs.size(); ++k) {
            if (find(s, d.lhs[k], other) != s.roots[k]) return false;
        }
        return true;
    };
    const std::uint32_t found = s.signatures.find_or_add(hash, dependency, row, agrees);
    if (found == SignatureTable::none || found == row) return;
    for (std::uint32_t y : d.rhs) s.merges.emplace_back(y, found, row);
}

void merge(State& s, std::uint32_t column, std::uint32_t a, std::uint32_t b) {
    a = find(s, column, a);
    b = find(s, column, b);
    if (a == b) return;
    const std::size_t base = element(s, column, 0);
    if (s.e[base + a].size < s.e[base + b].size) std::swap(a, b);  // b is the smaller class
    // Signing never merges, so the scratch list is free again once the rows are signed.
    std::vector<std::uint32_t>& moved = s.moved;
    moved.clear();
    std::uint32_t member = b;
    do {
        if (member != s.rows) moved.push_back(member);
        member = s.e[base + member].next;
    } while (member != b);
    if (s.e[base + a].size == 1 && a != s.rows) moved.push_back(a);  // no longer alone
    s.work += moved.size();
    s.e[base + b].parent = a;
    s.e[base + a].size += s.e[base + b].size;
    const auto distinguished = static_cast<std::uint32_t>(s.rows);
    s.e[base + a].label = (s.e[base + a].label == distinguished || s.e[base + b].label == distinguished)
                              ? distinguished
                              : std::min(s.e[base + a].label, s.e[base + b].label);
    std::swap(s.e[base + a].next, s.e[base + b].next);  // splices the two circles into one
    for (std::uint32_t row : moved) {
        for (std::uint32_t dependency : s.lhs_dependencies[column]) sign(s, dependency, row);
        if (s.work > s.work_budget) return;
    }
}

}  // namespace

std::optional<FullChase> full_chase(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies,
                                    std::uint64_t work_budget) {
    return full_chase(column_form(schemes, universe, dependencies), work_budget);
}

namespace {

// Every cell its own class, then each row's own columns joined to the distinguished
// symbol; and the dependencies on columns, indexed by left-side column.
State initial_state(const ColumnForm& form, std::uint64_t work_budget) {
    const std::size_t rows = form.rows.size();
    const std::size_t columns = form.columns;
    State s;
    s.rows = rows;
    s.work_budget = work_budget;
    const std::size_t elements = columns * (rows + 1);
    s.e.resize(elements);
    for (std::uint32_t c = 0; c < columns; ++c) {
        for (std::uint32_t r = 0; r <= rows; ++r) {
            s.e[element(s, c, r)] = {r, 1, r, r};
        }
    }
    const auto distinguished = static_cast<std::uint32_t>(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (const std::uint32_t c : form.rows[r]) {  // distinct
            const std::size_t base = element(s, c, 0);
            s.e[base + r].parent = distinguished;
            ++s.e[base + distinguished].size;
            std::swap(s.e[base + r].next, s.e[base + distinguished].next);
        }
    }
    s.lhs_dependencies.resize(columns);
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        ColumnDependency resolved{Columns(form.lhs[k].begin(), form.lhs[k].end()),
                                  Columns(form.rhs[k].begin(), form.rhs[k].end())};
        const auto index = static_cast<std::uint32_t>(s.dependencies.size());
        for (std::uint32_t c : resolved.lhs) s.lhs_dependencies[c].push_back(index);
        s.dependencies.push_back(std::move(resolved));
    }
    return s;
}

// Signs the rows that can agree with another at the start, then merges until nothing
// changes or the budget runs out.
void chase(State& s) {
    // At the start only distinguished symbols are shared, so only rows holding the first
    // left-side column's distinguished symbol can agree with another row.
    const auto distinguished = static_cast<std::uint32_t>(s.rows);
    for (std::uint32_t d = 0; d < s.dependencies.size() && s.work <= s.work_budget; ++d) {
        const Columns& lhs = s.dependencies[d].lhs;
        if (lhs.empty()) {
            for (std::uint32_t r = 0; r < s.rows; ++r) sign(s, d, r);
            continue;
        }
        const std::size_t base = element(s, lhs[0], 0);
        for (std::uint32_t r = s.e[base + distinguished].next; r != distinguished; r = s.e[base + r].next)
            sign(s, d, r);
    }
    while (!s.merges.empty() && s.work <= s.work_budget) {
        const auto [c, a, b] = s.merges.back();
        s.merges.pop_back();
        merge(s, c, a, b);
    }
}

}  // namespace

std::optional<FullChase> full_chase(const ColumnForm& form, std::uint64_t work_budget) {
    const std::size_t rows = form.rows.size();
    const std::size_t columns = form.columns;
    if (columns != 0 && rows + 1 > full_chase_cell_limit / columns) return std::nullopt;
    State s = initial_state(form, work_budget);
    chase(s);
    FullChase result;
    result.cut_short = s.work > work_budget;
    result.rows = rows;
    result.columns = columns;
    result.symbol.resize(columns * (rows + 1));
    for (std::uint32_t c = 0; c < columns; ++c) {
        for (std::uint32_t r = 0; r <= rows; ++r) {
            result.symbol[element(s, c, r)] = s.e[element(s, c, find(s, c, r))].label;
        }
    }
    return result;
}

std::optional<std::size_t> symbol_row(const FullChase& chase, std::size_t row, std::size_t column) {
    const std::uint32_t symbol = chase.symbol[column * (chase.rows + 1) + row];
    if (symbol == chase.rows) return std::nullopt;
    return symbol;
}

std::optional<std::size_t> first_distinguished_row(const FullChase& chase) {
    for (std::size_t r = 0; r < chase.rows; ++r) {
        bool all = true;
        for (std::size_t c = 0; c < chase.columns && all; ++c) all = !symbol_row(chase, r, c);
        if (all) return r;
    }
    return std::nullopt;
}

}  // namespace lossless
