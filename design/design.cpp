#include "design/design.h"

#include "tableau/columns.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace lossless {

namespace {

using Span = std::span<const std::uint32_t>;

struct Resolved {
    const IdLists& schemes;  // distinct columns, ascending
    IdLists schemes_with;    // per column
};

Resolved resolve(const ColumnForm& form) { return {form.rows, invert(form.rows, form.columns)}; }

// Attribute closure in time linear in the dependencies it reaches: a counter per
// dependency of left-side columns not yet reached, reset lazily by a round number.
struct Closure {
    const IdLists& lhs;
    const IdLists& rhs;
    IdLists lhs_of;  // per column
    std::vector<std::uint32_t> missing, missing_round;
    std::vector<std::uint32_t> reached_round;  // per column
    std::uint32_t round = 0;
    std::vector<std::uint32_t> queue;
    std::uint64_t work = 0;
};

bool reached(const Closure& c, std::uint32_t column) { return c.reached_round[column] == c.round; }

// The closure of `start`, in c.queue; stops early once `enough` columns satisfy `wanted`.
template <typename Wanted>
void close(Closure& c, const Columns& start, Wanted wanted, std::size_t enough) {
    ++c.round;
    c.queue.clear();
    std::size_t found = 0;
    auto reach = [&](std::uint32_t column) {
        if (reached(c, column)) return;
        c.reached_round[column] = c.round;
        c.queue.push_back(column);
        found += wanted(column) ? 1 : 0;
    };
    for (std::uint32_t column : start) reach(column);
    for (std::size_t k = 0; k < c.queue.size() && found < enough; ++k) {
        ++c.work;
        for (std::uint32_t d : c.lhs_of[c.queue[k]]) {
            ++c.work;
            if (c.missing_round[d] != c.round) {
                c.missing_round[d] = c.round;
                c.missing[d] = static_cast<std::uint32_t>(c.lhs[d].size());
            }
            if (--c.missing[d] != 0) continue;
            for (std::uint32_t y : c.rhs[d]) reach(y);
            c.work += c.rhs[d].size();
        }
    }
}

}  // namespace

Preservation check_preservation(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies,
                                std::uint64_t work_budget) {
    return check_preservation(column_form(schemes, universe, dependencies), work_budget);
}

namespace {

// The test of one dependency X->Y after another: Z starts as X and grows by the part of
// each scheme's closure that lies in the scheme. Per test, Z is a round-stamped set, and
// each scheme knows how much of Z lies in it and how much did when it was last closed:
// a scheme is closed again only after Z grew in it.
class PreservationTest {
public:
    PreservationTest(const ColumnForm& form, std::uint64_t work_budget)
        : r_(resolve(form)),
          closure_{form.lhs, form.rhs, invert(form.lhs, form.columns), {}, {}, {}, 0, {}, 0},
          budget_(work_budget),
          in_z_(form.columns, 0),
          in_scheme_(form.columns, 0),
          position_(form.columns, 0),
          memo_(r_.schemes.size()),
          overlap_(r_.schemes.size(), 0),
          overlap_round_(r_.schemes.size(), 0),
          closed_at_(r_.schemes.size(), 0),
          queued_round_(r_.schemes.size(), 0) {
        closure_.reached_round.assign(form.columns, 0);
        closure_.missing.assign(form.lhs.size(), 0);
        closure_.missing_round.assign(form.lhs.size(), 0);
    }

    // Whether dependency t is preserved; nothing once the work budget has run out.
    std::optional<bool> preserved(std::size_t t) {
        ++round_;
        dirty_.clear();
        rhs_ = closure_.rhs[t];
        missing_ = rhs_.size();
        for (std::uint32_t x : closure_.lhs[t]) add(x);
        while (missing_ != 0 && !dirty_.empty()) {
            const std::uint32_t s = dirty_.back();
            dirty_.pop_back();
            queued_round_[s] = 0;
            if (closed_at_[s] == overlap_[s]) continue;
            closed_at_[s] = overlap_[s];
            if (!close_scheme(s)) return std::nullopt;
        }
        return missing_ == 0;
    }

private:
    void add(std::uint32_t column) {
        if (in_z_[column] == round_) return;
        in_z_[column] = round_;
        if (std::binary_search(rhs_.begin(), rhs_.end(), column)) --missing_;
        for (std::uint32_t s : r_.schemes_with[column]) {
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

    // Z := Z + ((Z & scheme)+ & scheme); false once the budget has run out. Which of the
    // scheme's columns Z holds, and which the closure adds, are bit masks over the
    // scheme: the same subset of a scheme recurs across tests, so results are kept.
    bool close_scheme(std::uint32_t s) {
        const Span scheme = r_.schemes[s];
        closure_.work += 1 + scheme.size();
        if (closure_.work > budget_) return false;
        const bool masked = scheme.size() <= 64;
        std::uint64_t z_mask = 0;
        inside_.clear();
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (in_z_[scheme[i]] != round_) continue;
            inside_.push_back(scheme[i]);
            if (masked) z_mask |= std::uint64_t{1} << i;
        }
        if (masked) {
            const auto known = memo_[s].find(z_mask);
            if (known != memo_[s].end()) {
                for (std::size_t i = 0; i < scheme.size(); ++i) {
                    if ((known->second >> i) & 1) add(scheme[i]);
                }
                return true;
            }
        }
        ++scheme_token_;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            in_scheme_[scheme[i]] = scheme_token_;
            position_[scheme[i]] = static_cast<std::uint32_t>(i);
        }
        close(
            closure_, inside_, [&](std::uint32_t c) { return in_scheme_[c] == scheme_token_; }, scheme.size());
        if (closure_.work > budget_) return false;
        std::uint64_t reached_mask = 0;
        for (std::uint32_t c : closure_.queue) {
            if (in_scheme_[c] != scheme_token_) continue;
            if (masked) reached_mask |= std::uint64_t{1} << position_[c];
            add(c);
        }
        if (masked) memo_[s].emplace(z_mask, reached_mask);
        return true;
    }

    Resolved r_;
    Closure closure_;
    std::uint64_t budget_;
    std::vector<std::uint32_t> in_z_, in_scheme_, position_;                         // per column
    std::vector<std::unordered_map<std::uint64_t, std::uint64_t>> memo_;             // per scheme: subset -> added
    std::vector<std::uint32_t> overlap_, overlap_round_, closed_at_, queued_round_;  // per scheme
    std::vector<std::uint32_t> dirty_;
    Columns inside_;
    Span rhs_;
    std::size_t missing_ = 0;
    std::uint32_t round_ = 0;
    std::uint32_t scheme_token_ = 0;
};

}  // namespace

Preservation check_preservation(const ColumnForm& form, std::uint64_t work_budget) {
    Preservation result;
    result.tested = form.dependency.size();
    PreservationTest test(form, work_budget);
    for (std::size_t t = 0; t < form.dependency.size(); ++t) {
        const std::optional<bool> preserved = test.preserved(t);
        if (!preserved) return result;
        if (!*preserved) result.lost.push_back(form.dependency[t]);
    }
    result.checked = true;
    return result;
}

std::vector<Redundancy> redundant_schemes(const Schemes& schemes, const Universe& universe) {
    return redundant_schemes(column_form(schemes, universe, {}));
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
