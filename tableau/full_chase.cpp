#include "tableau/full_chase.h"

#include "problem/model.h"
#include "tableau/columns.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>

namespace lossless {

namespace {

struct ColumnDependency {
    Columns lhs;
    Columns rhs;
};

// Congruence closure: per column a union-find over the rows' own symbols and the
// distinguished one (element `rows`), each class keeping a circular list of its
// members. A row's signature for a dependency is the dependency and the classes of the
// row's left-side cells; two rows with the same signature agree on the left side, so
// their right sides merge. When two classes merge, only the members of the smaller one
// change class, so only they are signed again: near-linear work in all.
struct State {
    std::size_t rows = 0;
    std::vector<std::uint32_t> parent;  // per element, column-major
    std::vector<std::uint32_t> size;    // per root: members, the distinguished one included
    std::vector<std::uint32_t> label;   // per root: `rows` if distinguished, else its lowest row
    std::vector<std::uint32_t> next;    // circular member lists
    std::vector<ColumnDependency> dependencies;
    std::vector<Columns> lhs_dependencies;  // per column
    std::unordered_map<std::string, std::uint32_t> signatures;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> merges;  // column, row, row
    std::uint64_t work = 0;
    std::uint64_t work_budget = 0;
};

std::size_t element(const State& s, std::uint32_t column, std::uint32_t local) {
    return std::size_t{column} * (s.rows + 1) + local;
}

std::uint32_t find(State& s, std::uint32_t column, std::uint32_t local) {
    const std::size_t base = element(s, column, 0);
    while (s.parent[base + local] != local) {
        s.parent[base + local] = s.parent[base + s.parent[base + local]];
        local = s.parent[base + local];
    }
    return local;
}

void sign(State& s, std::uint32_t dependency, std::uint32_t row) {
    const ColumnDependency& d = s.dependencies[dependency];
    s.work += 1 + d.lhs.size();
    std::string key(reinterpret_cast<const char*>(&dependency), sizeof dependency);
    for (std::uint32_t c : d.lhs) {
        const std::uint32_t root = find(s, c, row);
        // A class of one row's own symbol alone: no other row agrees with it here.
        if (s.size[element(s, c, root)] == 1) return;
        key.append(reinterpret_cast<const char*>(&root), sizeof root);
    }
    const auto [found, inserted] = s.signatures.emplace(std::move(key), row);
    if (inserted || found->second == row) return;
    for (std::uint32_t y : d.rhs) s.merges.emplace_back(y, found->second, row);
}

void merge(State& s, std::uint32_t column, std::uint32_t a, std::uint32_t b) {
    a = find(s, column, a);
    b = find(s, column, b);
    if (a == b) return;
    const std::size_t base = element(s, column, 0);
    if (s.size[base + a] < s.size[base + b]) std::swap(a, b);  // b is the smaller class
    std::vector<std::uint32_t> moved;
    std::uint32_t member = b;
    do {
        if (member != s.rows) moved.push_back(member);
        member = s.next[base + member];
    } while (member != b);
    if (s.size[base + a] == 1 && a != s.rows) moved.push_back(a);  // no longer alone
    s.work += moved.size();
    s.parent[base + b] = a;
    s.size[base + a] += s.size[base + b];
    const auto distinguished = static_cast<std::uint32_t>(s.rows);
    s.label[base + a] = (s.label[base + a] == distinguished || s.label[base + b] == distinguished)
                            ? distinguished
                            : std::min(s.label[base + a], s.label[base + b]);
    std::swap(s.next[base + a], s.next[base + b]);  // splices the two circles into one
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
    s.parent.resize(elements);
    s.size.assign(elements, 1);
    s.label.resize(elements);
    s.next.resize(elements);
    for (std::uint32_t c = 0; c < columns; ++c) {
        for (std::uint32_t r = 0; r <= rows; ++r) {
            s.parent[element(s, c, r)] = s.label[element(s, c, r)] = s.next[element(s, c, r)] = r;
        }
    }
    const auto distinguished = static_cast<std::uint32_t>(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (const std::uint32_t c : form.rows[r]) {  // distinct
            const std::size_t base = element(s, c, 0);
            s.parent[base + r] = distinguished;
            ++s.size[base + distinguished];
            std::swap(s.next[base + r], s.next[base + distinguished]);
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
        for (std::uint32_t r = s.next[base + distinguished]; r != distinguished; r = s.next[base + r]) sign(s, d, r);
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
            result.symbol[element(s, c, r)] = s.label[element(s, c, find(s, c, r))];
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
