#include <algorithm>
#include <bit>
#include <optional>
#include <unordered_map>

#include "design/preservation.h"
#include "tableau/closure.h"
#include "tableau/dependencies.h"

namespace lossless {

namespace {

using Span = std::span<const std::uint32_t>;

constexpr std::uint32_t none = 0xFFFFFFFF;

// A node of the strongly connected part of the graph with the most nodes and edges out
// (none when the graph has no edges), by Tarjan's method without recursion. Its closure
// serves as a base: a big cycle, or else a node that implies much.
std::uint32_t heaviest_part(const IdLists& edges, std::uint64_t& work) {
    const std::size_t n = edges.size();
    std::vector<std::uint32_t> index(n, none);
    std::vector<std::uint32_t> low(n, 0);
    std::vector<std::uint32_t> stack;
    std::vector<std::uint32_t> path;
    std::vector<std::size_t> next(n, 0);
    std::vector<char> on_stack(n, 0);
    std::uint32_t counter = 0;
    std::uint32_t best = none;
    std::size_t best_weight = 1;
    for (std::uint32_t root = 0; root < n; ++root) {
        if (index[root] != none) continue;
        path.push_back(root);
        while (!path.empty()) {
            const std::uint32_t v = path.back();
            if (next[v] == 0 && index[v] == none) {
                index[v] = low[v] = counter++;
                stack.push_back(v);
                on_stack[v] = 1;
            }
            const Span out = edges[v];
            if (next[v] < out.size()) {
                const std::uint32_t w = out[next[v]++];
                ++work;
                if (index[w] == none) {
                    path.push_back(w);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            path.pop_back();
            if (!path.empty()) low[path.back()] = std::min(low[path.back()], low[v]);
            if (low[v] != index[v]) continue;
            std::size_t weight = 0;
            for (std::uint32_t w = none; w != v;) {
                w = stack.back();
                stack.pop_back();
                on_stack[w] = 0;
                weight += 1 + edges[w].size();
            }
            if (weight > best_weight) {
                best_weight = weight;
                best = v;
            }
        }
    }
    return best;
}

// The nodes from which `target` can be reached, by a search of the reversed edges.
std::vector<char> reaching(const IdLists& edges, std::uint32_t target, std::uint64_t& work) {
    const IdLists into = invert(edges, edges.size());
    std::vector<char> found(edges.size(), 0);
    std::vector<std::uint32_t> todo{target};
    found[target] = 1;
    while (!todo.empty()) {
        const std::uint32_t w = todo.back();
        todo.pop_back();
        for (std::uint32_t v : into[w]) {
            ++work;
            if (!found[v]) {
                found[v] = 1;
                todo.push_back(v);
            }
        }
    }
    work += edges.total();
    return found;
}

// Closures under all the dependencies. In a large problem most columns often reach one
// big closure B: that of a long cycle of single-column left sides, or of one left side
// with a wide right side. B is kept, and a closure that reaches a column known to imply
// all of B goes on from B, paying only for what it adds beyond B.
class BasedClosure {
public:
    BasedClosure(const MergedDependencies& dependencies, std::size_t columns)
        : plain_(columns, dependencies.lhs, dependencies.rhs),
          based_(columns, dependencies.lhs, dependencies.rhs),
          within_(columns, 0) {
        IdLists edges;  // per column: what its own single-column left side implies
        std::vector<std::uint32_t> single(columns, none);
        for (std::uint32_t k = 0; k < dependencies.size(); ++k) {
            if (dependencies.lhs[k].size() == 1) single[dependencies.lhs[k][0]] = k;
        }
        for (std::uint32_t c = 0; c < columns; ++c) {
            if (single[c] != none) {
                for (std::uint32_t y : dependencies.rhs[single[c]]) edges.add(y);
            }
            edges.end_list();
        }
        const std::uint32_t root = heaviest_part(edges, work_);
        if (root == none) return;
        leads_to_base_ = reaching(edges, root, work_);
        const std::uint32_t start[] = {root};
        based_.close(start);
        base_ = based_.checkpoint();
    }

    // Closes `start` until it holds all of `within`; then reached() tells the columns
    // of the closure, as far as it went, until the next call. With a `cap`, gives up
    // (false) once it has reached that many columns without reaching the base.
    bool close(Span start, Span within, std::size_t cap = 0) {
        if (extended_) based_.rollback(base_);
        extended_ = false;
        if (++token_ == 0) {
            std::fill(within_.begin(), within_.end(), 0);
            token_ = 1;
        }
        for (std::uint32_t c : within) within_[c] = token_;
        work_ += within.size();
        std::size_t seen = 0;
        std::size_t missing = within.size();
        const auto stop = [&](std::uint32_t c) {
            if (!leads_to_base_.empty() && leads_to_base_[c]) return true;
            if (within_[c] == token_ && --missing == 0) return true;
            return cap != 0 && ++seen > cap;
        };
        plain_.close_until(start, stop);
        const std::vector<std::uint32_t>& reached = plain_.order();
        const bool implies_base =
            !leads_to_base_.empty() &&
            std::any_of(reached.begin(), reached.end(), [&](std::uint32_t c) { return leads_to_base_[c] != 0; });
        if (!implies_base) return missing == 0 || cap == 0 || seen <= cap;
        extended_ = true;
        for (std::uint32_t c : reached) based_.extend(c);
        return true;
    }

    bool reached(std::uint32_t column) const { return extended_ ? based_.reached(column) : plain_.reached(column); }

    std::uint64_t work() const { return work_ + plain_.work() + based_.work(); }

private:
    ClosureEngine plain_;
    ClosureEngine based_;  // holds B, and B's extension by the last closure that implied it
    ClosureEngine::Checkpoint base_{};
    std::vector<char> leads_to_base_;    // per column, when there is a B
    std::vector<std::uint32_t> within_;  // per column: the token of the closure that wants it
    std::uint32_t token_ = 0;
    bool extended_ = false;
    std::uint64_t work_ = 0;
};

struct Subset {
    std::uint32_t scheme;
    std::uint64_t mask;
    bool operator==(const Subset&) const = default;
};

struct SubsetHash {
    std::size_t operator()(const Subset& s) const {
        return std::hash<std::uint64_t>{}(s.mask * 0x9E3779B97F4A7C15U ^ s.scheme);
    }
};

// Dependency preservation, one left side X after another: Z starts as X and grows by
// the part of each scheme's closure that lies in the scheme, until it holds the right
// sides asked for or stops growing. Per test, Z is a round-stamped set, and each scheme
// knows how much of Z lies in it and how much did when it was last closed: a scheme is
// closed again only after Z grew in it. What a scheme of at most 64 columns adds is
// kept for each subset of it asked about.
//
// Like closures, many tests on a large problem pass through one big Z. Before the first
// test, every scheme is asked what each of its columns alone adds; that gives a graph
// of columns, and the Z of a node in its heaviest part is kept as the base. A test whose
// Z gains a column that reaches the base in this graph starts again from the base with
// what it had: the base is closed in every scheme, so only the columns beyond it cost.
class PreservationTest {
public:
    PreservationTest(const ColumnForm& form, const MergedDependencies& dependencies, std::uint64_t budget)
        : schemes_(form.rows),
          schemes_with_(invert(form.rows, form.columns)),
          closure_(dependencies, form.columns),
          budget_(budget),
          in_z_(form.columns, 0),
          base_in_(form.columns, 0),
          table_(form.rows.size(), none),
          overlap_(form.rows.size(), 0),
          overlap_round_(form.rows.size(), 0),
          closed_at_(form.rows.size(), 0),
          queued_round_(form.rows.size(), 0),
          base_overlap_(form.rows.size(), 0) {
        closure_.close(Span{}, Span{});  // what holds in every row
        for (std::uint32_t c = 0; c < form.columns; ++c) {
            if (closure_.reached(c)) always_.push_back(c);
        }
        work_ += form.columns;
    }

    std::uint64_t work() const { return work_ + closure_.work(); }
    bool out_of_work() const { return work() > budget_; }

    // Finds the base; false once the budget has run out. A base that would take more
    // than a quarter of the budget is given up, and the tests run without one.
    bool find_base() {
        const std::uint64_t limit = budget_;
        budget_ = std::min(budget_, work() + budget_ / 4);
        const bool found = try_base();
        budget_ = limit;
        if (!found) leads_to_base_.clear();
        return !out_of_work();
    }

    // Grows Z from `lhs` until it holds every column of `wanted`; nothing once the
    // budget has run out. Then in_z() tells the columns of Z.
    std::optional<bool> grow(Span lhs, Span wanted) {
        wanted_ = wanted;
        begin(false);
        for (std::uint32_t x : lhs) add(x);
        for (std::uint32_t x : always_) add(x);
        if (!settle()) return std::nullopt;
        return missing_ == 0;
    }

    bool in_z(std::uint32_t column) const { return in_z_[column] == round_ || (based_ && base_in_[column]); }

private:
    void begin(bool based) {
        ++round_;
        based_ = based;
        dirty_.clear();
        added_.clear();
        missing_ = 0;
        for (std::uint32_t y : wanted_) missing_ += in_z(y) ? 0 : 1;
        work_ += 1 + wanted_.size();
    }

    // Closes the schemes Z grew in until Z holds what is wanted or stops growing.
    bool settle() {
        while ((missing_ != 0 || to_fixpoint_) && !dirty_.empty()) {
            if (!based_ && !leads_to_base_.empty() && jump_) {
                jump_ = false;
                const std::vector<std::uint32_t> had = added_;
                begin(true);
                for (std::uint32_t x : had) add(x);
                continue;
            }
            const std::uint32_t s = dirty_.back();
            dirty_.pop_back();
            queued_round_[s] = 0;
            if (closed_at_[s] == overlap_[s]) continue;
            closed_at_[s] = overlap_[s];
            if (!close_scheme(s)) return false;
        }
        jump_ = false;
        return !out_of_work();
    }

    void add(std::uint32_t column) {
        if (in_z(column)) return;
        in_z_[column] = round_;
        added_.push_back(column);
        if (!leads_to_base_.empty() && leads_to_base_[column]) jump_ = true;
        if (std::binary_search(wanted_.begin(), wanted_.end(), column)) --missing_;
        const Span holding = schemes_with_[column];
        work_ += 1 + holding.size();
        for (std::uint32_t s : holding) {
            if (overlap_round_[s] != round_) {
                overlap_round_[s] = round_;
                overlap_[s] = based_ ? base_overlap_[s] : 0;
                closed_at_[s] = overlap_[s];
            }
            ++overlap_[s];
            if (queued_round_[s] != round_) {
                queued_round_[s] = round_;
                dirty_.push_back(s);
            }
        }
    }

    // Z := Z + ((Z & scheme)+ & scheme); false once the budget has run out.
    bool close_scheme(std::uint32_t s) {
        const Span scheme = schemes_[s];
        work_ += 1 + scheme.size();
        if (out_of_work()) return false;
        if (overlap_[s] == scheme.size()) return true;  // all of it is in Z already
        std::uint64_t z_mask = 0;
        inside_.clear();
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (!in_z(scheme[i])) continue;
            inside_.push_back(scheme[i]);
            if (scheme.size() <= 64) z_mask |= std::uint64_t{1} << i;
        }
        if (scheme.size() > 64) {
            closure_.close(inside_, scheme);
            for (std::uint32_t c : scheme) {
                if (closure_.reached(c)) add(c);
            }
            return true;
        }
        const std::uint64_t reached = *adds(s, z_mask);
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if ((reached >> i) & 1) add(scheme[i]);
        }
        return true;
    }

    // (subset + & scheme) for a scheme of at most 64 columns whose subset `z_mask` is
    // listed in inside_: from the table of a scheme of a few columns, else from the memo;
    // nothing when a closure capped as BasedClosure::close does gives up.
    std::optional<std::uint64_t> adds(std::uint32_t s, std::uint64_t z_mask, std::size_t cap = 0) {
        const Span scheme = schemes_[s];
        std::uint8_t* entry = nullptr;
        if (scheme.size() <= table_columns) {
            if (table_[s] == none) {
                table_[s] = static_cast<std::uint32_t>(tables_.size());
                tables_.resize(tables_.size() + (std::size_t{1} << scheme.size()), unknown);
                work_ += std::size_t{1} << scheme.size();
            }
            entry = &tables_[table_[s] + z_mask];
            if (*entry != unknown) return *entry;
        } else {
            const auto known = memo_.find({s, z_mask});
            if (known != memo_.end()) return known->second;
        }
        if (!closure_.close(inside_, scheme, cap)) return std::nullopt;
        std::uint64_t reached = 0;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (closure_.reached(scheme[i])) reached |= std::uint64_t{1} << i;
        }
        work_ += scheme.size();
        if (entry != nullptr) {
            *entry = static_cast<std::uint8_t>(reached);
        } else {
            memo_.emplace(Subset{s, z_mask}, reached);
        }
        return reached;
    }

    bool try_base() {
        // The graph: each column of a scheme of at most 64 columns, alone, to what its
        // scheme then adds. It only has to hold true implications, so closures that
        // would cost much are left out.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
        for (std::uint32_t s = 0; s < schemes_.size(); ++s) {
            const Span scheme = schemes_[s];
            if (scheme.size() < 2 || scheme.size() > 64) continue;
            for (std::size_t i = 0; i < scheme.size(); ++i) {
                inside_.assign(1, scheme[i]);
                const std::optional<std::uint64_t> reached = adds(s, std::uint64_t{1} << i, singleton_cap);
                if (out_of_work()) return false;
                if (!reached) continue;
                for (std::size_t j = 0; j < scheme.size(); ++j) {
                    if (j != i && ((*reached >> j) & 1)) pairs.emplace_back(scheme[i], scheme[j]);
                }
            }
        }
        std::sort(pairs.begin(), pairs.end());
        work_ += pairs.size();
        IdLists edges;
        auto next = pairs.begin();
        for (std::uint32_t c = 0; c < in_z_.size(); ++c) {
            for (; next != pairs.end() && next->first == c; ++next) edges.add(next->second);
            edges.end_list();
        }
        const std::uint32_t root = heaviest_part(edges, work_);
        if (root == none || out_of_work()) return false;
        // The base: Z of the root, grown until it stops.
        const std::uint32_t start[] = {root};
        to_fixpoint_ = true;
        const std::optional<bool> grown = grow(start, Span{});
        to_fixpoint_ = false;
        if (!grown) return false;
        for (std::uint32_t c : added_) {
            base_in_[c] = 1;
            for (std::uint32_t s : schemes_with_[c]) ++base_overlap_[s];
        }
        work_ += added_.size();
        leads_to_base_ = reaching(edges, root, work_);
        return !out_of_work();
    }

    static constexpr std::size_t table_columns = 6;
    static constexpr std::uint8_t unknown = 0xFF;
    static constexpr std::size_t singleton_cap = 256;

    const IdLists& schemes_;  // distinct columns, ascending
    IdLists schemes_with_;    // per column
    BasedClosure closure_;
    std::uint64_t budget_;
    std::uint64_t work_ = 0;
    std::vector<std::uint32_t> always_;                           // the closure of nothing
    std::vector<std::uint32_t> in_z_;                             // per column: the round
    std::vector<char> base_in_, leads_to_base_;                   // per column
    std::vector<std::uint32_t> table_;                            // per scheme: where its answers start
    std::vector<std::uint8_t> tables_;                            // per subset: the columns added
    std::unordered_map<Subset, std::uint64_t, SubsetHash> memo_;  // larger schemes' answers
    std::vector<std::uint32_t> overlap_, overlap_round_, closed_at_, queued_round_, base_overlap_;  // per scheme
    std::vector<std::uint32_t> dirty_, added_;
    Columns inside_;
    Span wanted_;
    std::size_t missing_ = 0;
    std::uint32_t round_ = 0;
    bool based_ = false, jump_ = false, to_fixpoint_ = false;
};

// Whether all of `columns` (ascending) stand in one scheme. Any such scheme holds the
// rarest of them, so only the schemes holding that one are looked at.
bool in_one_scheme(const IdLists& schemes, const IdLists& schemes_with, Span columns, std::uint64_t& work) {
    if (columns.empty()) return true;
    const std::uint32_t rarest = *std::min_element(
        columns.begin(), columns.end(),
        [&](std::uint32_t a, std::uint32_t b) { return schemes_with[a].size() < schemes_with[b].size(); });
    work += columns.size();
    for (std::uint32_t s : schemes_with[rarest]) {
        const Span scheme = schemes[s];
        // A walk of a wide scheme would cost its width: binary searches follow the columns.
        if (scheme.size() <= 8 * columns.size()) {
            work += scheme.size() + 1;
            if (std::includes(scheme.begin(), scheme.end(), columns.begin(), columns.end())) return true;
            continue;
        }
        work += columns.size() * std::bit_width(scheme.size()) + 1;
        if (std::all_of(columns.begin(), columns.end(),
                        [&](std::uint32_t c) { return std::binary_search(scheme.begin(), scheme.end(), c); }))
            return true;
    }
    return false;
}

}  // namespace

Preservation check_preservation(const ColumnForm& form, std::uint64_t given) {
    Preservation result;
    const std::uint64_t work_budget = given / touch_cost(form);
    result.budget = work_budget;
    result.tested = form.dependency.size();
    // Each right side without its left side; a dependency left with nothing, or whose
    // names all stand in one scheme, is preserved at once.
    const IdLists schemes_with = invert(form.rows, form.columns);
    std::uint64_t work = 0;
    IdLists rest;  // per dependency: what of its right side still needs the test
    Columns both;
    for (std::size_t t = 0; t < form.lhs.size(); ++t) {
        const Span lhs = form.lhs[t];
        const std::size_t from = rest.total();
        for (std::uint32_t y : form.rhs[t]) {
            if (!std::binary_search(lhs.begin(), lhs.end(), y)) rest.add(y);
        }
        const Span right{rest.ids.data() + from, rest.total() - from};
        both.clear();
        std::set_union(lhs.begin(), lhs.end(), right.begin(), right.end(), std::back_inserter(both));
        if (!right.empty() && in_one_scheme(form.rows, schemes_with, both, work)) rest.ids.resize(from);
        rest.end_list();
        if (work > work_budget) return result;
    }
    // The others by their left sides, each left side tested once for all it must reach.
    std::vector<std::uint32_t> order;
    for (std::uint32_t t = 0; t < form.lhs.size(); ++t) {
        if (!rest[t].empty()) order.push_back(t);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::lexicographical_compare(form.lhs[a].begin(), form.lhs[a].end(), form.lhs[b].begin(),
                                            form.lhs[b].end());
    });
    const MergedDependencies merged = merge_dependencies(form);
    PreservationTest test(form, merged, work_budget - work);
    if (!order.empty() && !test.find_base()) return result;
    std::vector<char> lost(form.lhs.size(), 0);
    Columns wanted;
    for (std::size_t at = 0; at < order.size();) {
        const Span lhs = form.lhs[order[at]];
        std::size_t end = at;
        wanted.clear();
        for (; end < order.size() &&
               std::equal(lhs.begin(), lhs.end(), form.lhs[order[end]].begin(), form.lhs[order[end]].end());
             ++end) {
            wanted.insert(wanted.end(), rest[order[end]].begin(), rest[order[end]].end());
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (!test.grow(lhs, wanted)) return result;
        for (; at < end; ++at) {
            const Span right = rest[order[at]];
            lost[order[at]] = !std::all_of(right.begin(), right.end(), [&](std::uint32_t y) { return test.in_z(y); });
        }
    }
    for (std::size_t t = 0; t < form.lhs.size(); ++t) {
        if (lost[t]) result.lost.push_back(form.dependency[t]);
    }
    result.cut_short = CutShort::no;
    return result;
}

}  // namespace lossless
