#include "design/design.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "tableau/dependencies.h"

namespace lossless {

namespace {

using Span = std::span<const std::uint32_t>;

constexpr std::uint32_t none = 0xFFFFFFFF;

struct Resolved {
    const IdLists& schemes;  // distinct columns, ascending
    IdLists schemes_with;    // per column
};

Resolved resolve(const ColumnForm& form) { return {form.rows, invert(form.rows, form.columns)}; }

// Up to 64 attribute closures at once: bit b of a column's word says that closure b
// holds the column. A dependency is looked at again whenever a column of its left side
// gains bits, and passes on the bits all its left side shares, so the 64 closures cost
// about what one costs.
class BatchClosure {
public:
    BatchClosure(const MergedDependencies& dependencies, std::size_t columns)
        : d_(dependencies), lhs_of_(invert(dependencies.lhs, columns)), reach_(columns, 0), queued_(columns, 0) {
        for (std::uint32_t k = 0; k < dependencies.size(); ++k) {
            if (dependencies.lhs[k].empty()) always_.push_back(k);
        }
    }

    void start(std::uint32_t column, std::uint64_t bits) { grow(column, bits); }

    // Closes every started set; `all` holds the bits in use.
    void run(std::uint64_t all) {
        for (std::uint32_t k : always_) fire(k, all);
        for (std::size_t at = 0; at < queue_.size(); ++at) {
            const std::uint32_t column = queue_[at];
            queued_[column] = 0;
            ++work_;
            for (std::uint32_t k : lhs_of_[column]) {
                std::uint64_t shared = all;
                for (std::uint32_t x : d_.lhs[k]) {
                    shared &= reach_[x];
                    ++work_;
                    if (shared == 0) break;
                }
                if (shared != 0) fire(k, shared);
            }
        }
        queue_.clear();
    }

    std::uint64_t bits(std::uint32_t column) const { return reach_[column]; }

    void clear() {
        for (std::uint32_t column : touched_) reach_[column] = 0;
        touched_.clear();
    }

    std::uint64_t work() const { return work_; }

private:
    void grow(std::uint32_t column, std::uint64_t bits) {
        const std::uint64_t added = bits & ~reach_[column];
        if (added == 0) return;
        if (reach_[column] == 0) touched_.push_back(column);
        reach_[column] |= added;
        if (!queued_[column]) {
            queued_[column] = 1;
            queue_.push_back(column);
        }
    }

    void fire(std::uint32_t k, std::uint64_t bits) {
        work_ += d_.rhs[k].size();
        for (std::uint32_t y : d_.rhs[k]) grow(y, bits);
    }

    const MergedDependencies& d_;
    IdLists lhs_of_;
    std::vector<std::uint32_t> always_;
    std::vector<std::uint64_t> reach_;
    std::vector<char> queued_;
    std::vector<std::uint32_t> queue_, touched_;
    std::uint64_t work_ = 0;
};

// Dependency preservation, one left side X after another: Z starts as X and grows by
// the part of each scheme's closure that lies in the scheme, until it holds the right
// sides asked for or stops growing. Per test, Z is a round-stamped set, and each scheme
// knows how much of Z lies in it and how much did when it was last closed: a scheme is
// closed again only after Z grew in it.
//
// What a scheme adds depends only on which of its columns Z holds. For a scheme of a
// few columns the answer for every subset is worked out the first time it is asked, 64
// subsets to one batch of closures, together with the other schemes waiting in the same
// test; larger schemes keep the answers they gave.
class PreservationTest {
public:
    static constexpr std::size_t table_columns = 6;

    PreservationTest(const ColumnForm& form, const MergedDependencies& dependencies, std::uint64_t budget)
        : schemes_(form.rows),
          schemes_with_(invert(form.rows, form.columns)),
          closure_(dependencies, form.columns),
          batch_(dependencies, form.columns),
          budget_(budget),
          in_z_(form.columns, 0),
          in_scheme_(form.columns, 0),
          position_(form.columns, 0),
          table_(form.rows.size(), none),
          memo_(form.rows.size()),
          overlap_(form.rows.size(), 0),
          overlap_round_(form.rows.size(), 0),
          closed_at_(form.rows.size(), 0),
          queued_round_(form.rows.size(), 0) {
        closure_.close(Span{});  // what holds in every row
        always_ = closure_.columns();
    }

    std::uint64_t work() const { return work_ + closure_.work() + batch_.work(); }
    bool out_of_work() const { return work() > budget_; }

    // Grows Z from `lhs` until it holds every column of `wanted`; nothing once the
    // budget has run out. Then in_z() tells the columns of Z.
    std::optional<bool> grow(Span lhs, Span wanted) {
        ++round_;
        dirty_.clear();
        wanted_ = wanted;
        missing_ = wanted.size();
        for (std::uint32_t x : lhs) add(x);
        for (std::uint32_t x : always_) add(x);
        while (missing_ != 0 && !dirty_.empty()) {
            const std::uint32_t s = dirty_.back();
            dirty_.pop_back();
            queued_round_[s] = 0;
            if (closed_at_[s] == overlap_[s]) continue;
            closed_at_[s] = overlap_[s];
            if (!close_scheme(s)) return std::nullopt;
        }
        if (out_of_work()) return std::nullopt;
        return missing_ == 0;
    }

    bool in_z(std::uint32_t column) const { return in_z_[column] == round_; }

private:
    void add(std::uint32_t column) {
        if (in_z_[column] == round_) return;
        in_z_[column] = round_;
        if (std::binary_search(wanted_.begin(), wanted_.end(), column)) --missing_;
        const Span holding = schemes_with_[column];
        work_ += 1 + holding.size();
        for (std::uint32_t s : holding) {
            if (overlap_round_[s] != round_) {
                overlap_round_[s] = round_;
                overlap_[s] = 0;
                closed_at_[s] = 0;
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
            if (in_z_[scheme[i]] != round_) continue;
            inside_.push_back(scheme[i]);
            if (scheme.size() <= 64) z_mask |= std::uint64_t{1} << i;
        }
        std::uint64_t reached = 0;
        if (scheme.size() <= table_columns) {
            if (table_[s] == none) fill_tables(s);
            if (out_of_work()) return false;
            reached = tables_[table_[s] + z_mask];
        } else {
            const std::optional<std::uint64_t> closed = close_large(s, z_mask);
            if (!closed) return false;
            reached = *closed;
        }
        for (std::size_t i = 0; i < scheme.size() && i < 64; ++i) {
            if ((reached >> i) & 1) add(scheme[i]);
        }
        return true;
    }

    // A scheme of more than table_columns columns: one closure, kept when the scheme has
    // at most 64 columns. Above that, every column the closure reaches is added at once.
    std::optional<std::uint64_t> close_large(std::uint32_t s, std::uint64_t z_mask) {
        const Span scheme = schemes_[s];
        const bool masked = scheme.size() <= 64;
        if (masked) {
            const auto known = memo_[s].find(z_mask);
            if (known != memo_[s].end()) return known->second;
        }
        ++scheme_token_;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            in_scheme_[scheme[i]] = scheme_token_;
            position_[scheme[i]] = static_cast<std::uint32_t>(i);
        }
        closure_.close(
            inside_, [&](std::uint32_t c) { return in_scheme_[c] == scheme_token_; }, scheme.size());
        if (out_of_work()) return std::nullopt;
        std::uint64_t reached = 0;
        for (std::uint32_t c : closure_.columns()) {
            if (in_scheme_[c] != scheme_token_) continue;
            if (masked) {
                reached |= std::uint64_t{1} << position_[c];
            } else {
                add(c);
            }
        }
        if (masked) memo_[s].emplace(z_mask, reached);
        return reached;
    }

    // The answers of scheme s for all its subsets, and of the other small schemes waiting
    // in this test while 64 subsets fill up.
    void fill_tables(std::uint32_t s) {
        batched_.clear();
        std::size_t bits = 0;
        const auto take = [&](std::uint32_t t) {
            const std::size_t k = schemes_[t].size();
            if (table_[t] != none || k > table_columns || bits + (std::size_t{1} << k) - 2 > 64) return;
            table_[t] = static_cast<std::uint32_t>(tables_.size());
            tables_.resize(tables_.size() + (std::size_t{1} << k), 0);
            tables_[table_[t] + (std::size_t{1} << k) - 1] = static_cast<std::uint8_t>((1u << k) - 1);
            batched_.push_back(t);
            bits += (std::size_t{1} << k) - 2;
        };
        take(s);
        for (std::size_t i = dirty_.size(); i-- > 0 && bits < 64;) take(dirty_[i]);
        std::size_t bit = 0;
        for (std::uint32_t t : batched_) {
            const Span scheme = schemes_[t];
            const std::uint32_t full = (1u << scheme.size()) - 1;
            for (std::uint32_t mask = 1; mask < full; ++mask, ++bit) {
                for (std::size_t i = 0; i < scheme.size(); ++i) {
                    if ((mask >> i) & 1) batch_.start(scheme[i], std::uint64_t{1} << bit);
                }
            }
        }
        batch_.run(bit == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bit) - 1);
        bit = 0;
        for (std::uint32_t t : batched_) {
            const Span scheme = schemes_[t];
            const std::uint32_t full = (1u << scheme.size()) - 1;
            for (std::uint32_t mask = 1; mask < full; ++mask, ++bit) {
                std::uint8_t reached = 0;
                for (std::size_t i = 0; i < scheme.size(); ++i) {
                    if ((batch_.bits(scheme[i]) >> bit) & 1) reached |= static_cast<std::uint8_t>(1u << i);
                }
                tables_[table_[t] + mask] = reached;
            }
        }
        work_ += bit;
        batch_.clear();
    }

    const IdLists& schemes_;  // distinct columns, ascending
    IdLists schemes_with_;    // per column
    ColumnClosure closure_;
    BatchClosure batch_;
    std::uint64_t budget_;
    std::uint64_t work_ = 0;
    std::vector<std::uint32_t> always_;                                   // the closure of nothing
    std::vector<std::uint32_t> in_z_, in_scheme_, position_;              // per column
    std::vector<std::uint32_t> table_;                                    // per scheme: where its answers start
    std::vector<std::uint8_t> tables_;                                    // per subset: the columns added
    std::vector<std::unordered_map<std::uint64_t, std::uint64_t>> memo_;  // per large scheme: subset -> added
    std::vector<std::uint32_t> overlap_, overlap_round_, closed_at_, queued_round_;  // per scheme
    std::vector<std::uint32_t> dirty_, batched_;
    Columns inside_;
    Span wanted_;
    std::size_t missing_ = 0;
    std::uint32_t round_ = 0;
    std::uint32_t scheme_token_ = 0;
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
        work += std::min(scheme.size(), columns.size()) + 1;
        if (std::includes(scheme.begin(), scheme.end(), columns.begin(), columns.end())) return true;
    }
    return false;
}

}  // namespace

Preservation check_preservation(const ColumnForm& form, std::uint64_t work_budget) {
    Preservation result;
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
    result.checked = true;
    return result;
}

std::vector<Redundancy> redundant_schemes(const ColumnForm& form) {
    const Resolved r = resolve(form);
    std::vector<Redundancy> redundant;
    for (std::size_t s = 0; s < r.schemes.size(); ++s) {
        const Span own = r.schemes[s];
        if (own.empty()) continue;
        // Any scheme holding all of s holds its rarest column.
        const std::uint32_t rarest = *std::min_element(own.begin(), own.end(), [&](std::uint32_t a, std::uint32_t b) {
            return r.schemes_with[a].size() < r.schemes_with[b].size();
        });
        for (std::uint32_t t : r.schemes_with[rarest]) {
            const Span other = r.schemes[t];
            if (t == s || other.size() < own.size() || (other.size() == own.size() && t > s)) continue;
            if (std::includes(other.begin(), other.end(), own.begin(), own.end())) {
                redundant.push_back({s, t});
                break;
            }
        }
    }
    return redundant;
}

}  // namespace lossless
