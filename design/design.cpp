#include "design/design.h"

#include "tableau/columns.h"

#include <algorithm>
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

Preservation check_preservation(const ColumnForm& form, std::uint64_t work_budget) {
    const Resolved r = resolve(form);
    const std::size_t columns = form.columns;
    const std::vector<std::size_t>& tested = form.dependency;
    Closure closure{form.lhs, form.rhs, invert(form.lhs, columns), {}, {}, {}, 0, {}, 0};
    closure.reached_round.assign(columns, 0);
    closure.missing.assign(closure.lhs.size(), 0);
    closure.missing_round.assign(closure.lhs.size(), 0);

    Preservation result;
    result.tested = tested.size();
    // Per test: Z as a round-stamped set, and per scheme how much of Z lies in it now and
    // when its closure was last taken; a scheme is closed again only after Z grew in it.
    std::vector<std::uint32_t> in_z(columns, 0), in_scheme(columns, 0), position(columns, 0);
    // Per scheme: what its closure adds to each subset of it seen so far.
    const std::size_t schemes = r.schemes.size();
    std::vector<std::unordered_map<std::uint64_t, std::uint64_t>> memo(schemes);
    std::vector<std::uint32_t> overlap(schemes, 0), overlap_round(schemes, 0);
    std::vector<std::uint32_t> closed_at(schemes, 0);
    std::vector<std::uint32_t> queued_round(schemes, 0);
    std::vector<std::uint32_t> dirty;
    Columns inside;
    std::uint32_t test_round = 0, scheme_token = 0;
    for (std::size_t t = 0; t < tested.size(); ++t) {
        ++test_round;
        dirty.clear();
        std::size_t missing = 0;
        const Span rhs = closure.rhs[t];
        auto add = [&](std::uint32_t column) {
            if (in_z[column] == test_round) return;
            in_z[column] = test_round;
            if (std::binary_search(rhs.begin(), rhs.end(), column)) --missing;
            for (std::uint32_t s : r.schemes_with[column]) {
                if (overlap_round[s] != test_round) {
                    overlap_round[s] = test_round;
                    overlap[s] = 0;
                    closed_at[s] = 0;
                }
                ++overlap[s];
                if (queued_round[s] != test_round) {
                    queued_round[s] = test_round;
                    dirty.push_back(s);
                }
            }
        };
        missing = rhs.size();
        for (std::uint32_t x : closure.lhs[t]) add(x);
        while (missing != 0 && !dirty.empty()) {
            const std::uint32_t s = dirty.back();
            dirty.pop_back();
            queued_round[s] = 0;
            if (closed_at[s] == overlap[s]) continue;
            closed_at[s] = overlap[s];
            const Span scheme = r.schemes[s];
            closure.work += 1 + scheme.size();
            if (closure.work > work_budget) return result;
            // Which of the scheme's columns Z holds, and which the closure adds, as bit
            // masks over the scheme: the same subset of a scheme recurs across tests.
            const bool masked = scheme.size() <= 64;
            std::uint64_t z_mask = 0;
            inside.clear();
            for (std::size_t i = 0; i < scheme.size(); ++i) {
                if (in_z[scheme[i]] != test_round) continue;
                inside.push_back(scheme[i]);
                if (masked) z_mask |= std::uint64_t{1} << i;
            }
            if (masked) {
                const auto known = memo[s].find(z_mask);
                if (known != memo[s].end()) {
                    for (std::size_t i = 0; i < scheme.size(); ++i) {
                        if ((known->second >> i) & 1) add(scheme[i]);
                    }
                    continue;
                }
            }
            ++scheme_token;
            for (std::size_t i = 0; i < scheme.size(); ++i) {
                in_scheme[scheme[i]] = scheme_token;
                position[scheme[i]] = static_cast<std::uint32_t>(i);
            }
            close(
                closure, inside, [&](std::uint32_t c) { return in_scheme[c] == scheme_token; }, scheme.size());
            if (closure.work > work_budget) return result;
            std::uint64_t reached_mask = 0;
            for (std::uint32_t c : closure.queue) {
                if (in_scheme[c] != scheme_token) continue;
                if (masked) reached_mask |= std::uint64_t{1} << position[c];
                add(c);
            }
            if (masked) memo[s].emplace(z_mask, reached_mask);
        }
        if (missing != 0) result.lost.push_back(tested[t]);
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
