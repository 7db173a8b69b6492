#include "design/bcnf_search.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <set>
#include <span>
#include <utility>

#include "base/budgets.h"
#include "design/least_sets.h"

namespace lossless::design_internal {

namespace {

// The first name A of `part` (ascending) from `from` on that the other names of `part`
// determine (see first_left_out), and the names of the part a derivation of A starts
// from.
std::optional<std::pair<std::uint32_t, Columns>> first_determined_by_others(AllClosures& all, const Columns& part,
                                                                            std::uint32_t from, Meter& meter) {
    ClosureEngine& engine = all.probe();
    const std::uint64_t before = engine.work();
    const auto first = static_cast<std::size_t>(std::lower_bound(part.begin(), part.end(), from) - part.begin());
    engine.start();
    for (std::size_t k = 0; k < first; ++k) engine.extend(part[k]);
    std::optional<std::pair<std::uint32_t, Columns>> found;
    const auto hit = [&](std::size_t k) {
        if (!engine.reached(part[k])) return false;
        found.emplace(part[k], all.derivation_sources(engine, part[k], meter));
        return true;
    };
    first_left_out(engine, meter, part, first, part.size(), 0, before, hit);
    meter.used += engine.work() - before;
    return found;
}

// A pair of `y` is A and B with A in (Y - A - B)+. With the first name A of `y` from
// `from` on that the others determine, a least set X of Y - A that determines it: a
// pair when X is not all of Y - A. Nothing when no name of `y` has one. Past the names
// that `no_pair_below` is moved over, none has one in any part of Y either.
std::optional<std::pair<Columns, std::uint32_t>> first_determined(AllClosures& all, const Columns& y,
                                                                  std::uint32_t from, Meter& meter,
                                                                  std::uint32_t* no_pair_below) {
    const std::optional<std::pair<std::uint32_t, Columns>> found = first_determined_by_others(all, y, from, meter);
    if (meter.out()) return std::nullopt;
    if (!found) {
        *no_pair_below = std::numeric_limits<std::uint32_t>::max();
        return std::nullopt;
    }
    const std::uint32_t a = found->first;
    *no_pair_below = a;
    all.probe().watch(std::span(&a, 1));
    std::optional<Columns> least = DropInOrder(all.probe(), meter, 1)(found->second, {});
    if (!least) return std::nullopt;  // the meter ran out
    return std::pair{std::move(*least), a};
}

// What the least sets of `of` without `a` that determine `a` (besides `least`, one of
// them) show in the watched `scheme`: each least set is found from one found before by
// leaving out one of its names more, until `most` closures were taken.
struct LeastSets {
    std::optional<Columns> violates;  // one that does not determine the scheme
    bool all_found = false;           // every one was found, and each determines the scheme
};

LeastSets other_least(AllClosures& all, const Columns& scheme, const Columns& of, std::uint32_t a, const Columns& least,
                      std::size_t most, Meter& meter) {
    LeastSets found;
    std::vector<std::pair<Columns, Columns>> to_try;  // names left out, and a least set without them
    std::set<Columns> tried;
    to_try.push_back({{}, least});
    std::size_t closures = 0;
    Columns others;
    while (!to_try.empty() && closures < most && !meter.out()) {
        auto [left_out, from] = std::move(to_try.back());
        to_try.pop_back();
        for (std::uint32_t m : from) {
            Columns without = left_out;
            without.insert(std::lower_bound(without.begin(), without.end(), m), m);
            if (!tried.insert(without).second) continue;
            if (++closures > most) break;
            others.clear();
            std::set_difference(of.begin(), of.end(), without.begin(), without.end(), std::back_inserter(others));
            std::erase(others, a);
            all.probe().watch(std::span(&a, 1));
            close(all.probe(), meter, others, 1);
            if (all.probe().watched_reached() == 0) continue;
            std::optional<Columns> other =
                DropInOrder(all.probe(), meter, 1)(all.derivation_sources(all.probe(), a, meter), {});
            if (!other) break;
            if (all.closure_within(*other, meter).size() < scheme.size()) {
                found.violates = std::move(other);
                return found;
            }
            to_try.push_back({std::move(without), std::move(*other)});
        }
    }
    found.all_found = to_try.empty() && closures <= most && !meter.out();
    return found;
}

// A pair of `y` (see first_determined), as a least set and A; nothing when it has none.
// A few names are tried by their sets, smallest first: one name's closure is kept.
std::optional<std::pair<Columns, std::uint32_t>> first_pair(AllClosures& all, const Columns& y, Meter& meter) {
    constexpr std::size_t most_by_sets = 4;
    if (y.size() > most_by_sets) {
        std::uint32_t from = 0;
        for (;;) {
            std::optional<std::pair<Columns, std::uint32_t>> pair = first_determined(all, y, from, meter, &from);
            if (!pair || pair->first.size() + 1 < y.size()) return pair;
            ++from;  // every other name is needed: no pair
        }
    }
    std::optional<std::pair<Columns, std::uint32_t>> pair;
    for (std::size_t i = 0; i < y.size() && !pair && !meter.out(); ++i) {
        Columns others = y;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
        const auto n = static_cast<std::uint32_t>(others.size());
        // Proper subsets only: a least set that is all of Y - A makes no pair.
        for (std::uint32_t size = 0; size < n && !pair; ++size) {
            for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << n) && !pair; ++mask) {
                if (static_cast<std::uint32_t>(std::popcount(mask)) != size) continue;
                Columns x;
                for (std::uint32_t b = 0; b < n; ++b) {
                    if ((mask >> b) & 1) x.push_back(others[b]);
                }
                if (all.probe_determines(x, y[i], meter)) pair.emplace(std::move(x), y[i]);
            }
        }
    }
    return pair;
}

// With X of two names of the rest, which determines the watched scheme: every other name
// C of the rest but `a`, each taken off into XC as `a` is. No name of the rest determines
// another within the scheme alone, so X is a least set for C, and XC has no pair.
Columns also_taken(const Columns& rest, const Columns& x, std::uint32_t a, Meter& meter) {
    Columns taken;
    if (x.size() != 2) return taken;
    for (std::uint32_t c : rest) {
        if (c != a && c != x[0] && c != x[1]) taken.push_back(c);
    }
    meter.used += rest.size();
    return taken;
}

// A split of the watched wide `scheme`, whose names that alone do not determine it are
// `rest`, in a number of closures polynomial in its width, by Tsou and Fischer's
// descent. A violation X->A has X and A among the rest; so when no name A of the rest
// is determined by the others, there is none. Else a least X among them that determines
// A violates BCNF unless it determines the scheme. If it does, Y = XA, while some A of
// Y is determined by a least X that leaves out a name of Y, becomes XA: then Y is in
// BCNF and Y - A determines Y, so the scheme splits without loss into Y and the scheme
// without A, or on Y - A when that violates BCNF. Nothing within when the scheme is in
// BCNF; nothing at all when the meter ran out.
std::optional<std::optional<Split>> pair_split(const Columns& scheme, WideSearch& search, AllClosures& all,
                                               std::size_t least_sets, Meter& meter) {
    const Columns& rest = search.rest;
    const auto violation = [&](Columns& x) -> std::optional<Split> {
        Columns within = all.closure_within(x, meter);
        if (within.size() == scheme.size()) return std::nullopt;
        return Split{std::move(x), std::move(within), true, {}};
    };
    std::optional<std::pair<Columns, std::uint32_t>> found;
    for (;;) {
        found = first_determined(all, rest, search.paired, meter, &search.paired);
        if (meter.out()) return std::nullopt;
        if (!found) return std::optional<Split>{};
        if (std::optional<Split> split = violation(found->first)) return split;
        // When every least set that determines A determines the scheme, no X->A violates
        // BCNF, here or in a part.
        LeastSets others = other_least(all, scheme, rest, found->second, found->first, least_sets, meter);
        if (meter.out()) return std::nullopt;
        if (others.violates) {
            if (std::optional<Split> split = violation(*others.violates)) return split;
        }
        if (!others.all_found) break;
        ++search.paired;
    }
    Columns y = std::move(found->first);
    std::uint32_t a = found->second;
    for (;;) {
        y.insert(std::lower_bound(y.begin(), y.end(), a), a);
        std::optional<std::pair<Columns, std::uint32_t>> pair = first_pair(all, y, meter);
        if (meter.out()) return std::nullopt;
        if (!pair) break;
        if (std::optional<Split> split = violation(pair->first)) return split;
        y = std::move(pair->first);
        a = pair->second;
    }
    // Y - A was found to determine the scheme when it was Y's least set.
    Columns x = y;
    x.erase(std::lower_bound(x.begin(), x.end(), a));
    return std::optional<Split>{Split{x, std::move(y), false, also_taken(rest, x, a, meter)}};
}

// Tries every subset of `rest` (at most widest_by_subsets names) in the watched scheme.
std::optional<std::optional<Split>> violation_by_subsets(const Columns& scheme, const Columns& rest, AllClosures& all,
                                                         Meter& meter) {
    const std::uint32_t subsets = std::uint32_t{1} << rest.size();
    std::vector<char> superkey(subsets, 0);
    for (std::uint32_t mask = 1; mask < subsets; ++mask) {
        if (meter.out()) return std::nullopt;
        ++meter.used;
        for (std::uint32_t bits = mask; bits != 0 && !superkey[mask]; bits &= bits - 1) {
            superkey[mask] = superkey[mask ^ (bits & (~bits + 1))];
        }
        if (superkey[mask] || (mask & (mask - 1)) == 0) continue;  // single names are done
        Columns x;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if ((mask >> i) & 1) x.push_back(rest[i]);
        }
        Columns within = all.closure_within(x, meter);
        if (within.size() == scheme.size()) {
            superkey[mask] = 1;
        } else if (within.size() > x.size()) {
            return std::optional<Split>{Split{std::move(x), std::move(within), true, {}}};
        }
    }
    return meter.out() ? std::nullopt : std::optional<std::optional<Split>>{std::optional<Split>{}};
}

}  // namespace

std::optional<std::optional<Split>> wide_split(const Columns& scheme, WideSearch& search, InPart in_part,
                                               AllClosures& all, std::size_t least_sets, Meter& meter) {
    std::erase_if(search.rest, [&](std::uint32_t c) { return !in_part(c); });
    meter.used += search.rest.size();
    for (auto it = std::lower_bound(scheme.begin(), scheme.end(), search.single); it != scheme.end(); ++it) {
        if (meter.out()) return std::nullopt;
        const std::uint32_t c = *it;
        search.single = c + 1;
        const Columns x = {c};
        Columns within = all.closure_within(x, meter);
        if (within.size() > 1 && within.size() < scheme.size())
            return std::optional<Split>{Split{x, std::move(within), true, {}}};
        if (within.size() < scheme.size()) search.rest.push_back(c);
    }
    if (search.rest.size() > widest_by_subsets) return pair_split(scheme, search, all, least_sets, meter);
    // No violation X->A when no name of the rest is determined by the others.
    const std::optional<std::pair<std::uint32_t, Columns>> a =
        first_determined_by_others(all, search.rest, search.paired, meter);
    if (meter.out()) return std::nullopt;
    if (!a) return std::optional<Split>{};
    search.paired = a->first;
    return violation_by_subsets(scheme, search.rest, all, meter);
}

}  // namespace lossless::design_internal
