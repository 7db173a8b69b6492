#include "design/bcnf.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "design/bcnf_search.h"
#include "design/projection.h"

namespace lossless::design_internal {

Proposal decompose_bcnf(const AllNames& names, const SchemeReview& relation, bool cover_complete,
                        const ReviewBudget& budget, AllClosures& all) {
    Proposal proposal;
    if (!cover_complete) {
        proposal.cut_short = CutShort::depends;
        return proposal;
    }
    Meter meter{budget.bcnf};
    std::vector<std::uint32_t> in_scheme(names.relation, 0);
    std::uint32_t token = 0;
    // A part, and the first of the relation's dependencies still to try on it: one that
    // does not violate BCNF in a scheme (its left side closed within it, or a superkey)
    // violates it in no part of that scheme either. The same holds for the sets a wide
    // search tried, which go on in the larger part.
    struct Part {
        Columns scheme;
        std::size_t next = 0;
        WideSearch search;
    };
    std::vector<Part> pending = {{relation_columns(names), 0, {}}};
    TraceBudget trace = trace_budget(names.relation, relation.dependencies);
    // The part of X+ within the watched scheme, when it is neither X nor the whole scheme.
    const auto violated = [&](const Columns& scheme, const Columns& x) -> std::optional<Columns> {
        Columns within = all.closure_within(x, meter);
        if (within.size() == scheme.size() || within.size() == x.size()) return std::nullopt;
        return within;
    };
    while (!pending.empty()) {
        if (meter.out()) {
            proposal.cut_short = CutShort::work;
            for (Part& part : pending) proposal.schemes.push_back(std::move(part.scheme));
            proposal.trace_cut_short = trace.out;
            return proposal;
        }
        Columns scheme = std::move(pending.back().scheme);
        std::size_t k = pending.back().next;
        WideSearch search = std::move(pending.back().search);
        pending.pop_back();
        ++token;
        for (std::uint32_t c : scheme) in_scheme[c] = token;
        all.watch(scheme, meter);
        std::optional<Split> split;
        for (; k < relation.dependencies.size() && !split && !meter.out(); ++k) {
            const FunctionalDependency& d = relation.dependencies[k];
            meter.used += 1 + d.lhs.size();
            if (in_scheme[d.rhs[0]] != token) continue;
            if (!std::all_of(d.lhs.begin(), d.lhs.end(), [&](std::uint32_t c) { return in_scheme[c] == token; }))
                continue;
            if (auto within = violated(scheme, d.lhs)) split = Split{d.lhs, std::move(*within), true, {}};
        }
        if (!split && scheme.size() <= widest_by_subsets && !meter.out()) {
            // Dependencies of the projection that no single one of the relation's shows.
            const Local local = project_by_subsets(scheme, all, meter);
            for (std::size_t j = 0;
                 j < local.dependencies.size() && !is_cut_short(local.cut_short) && !split && !meter.out(); ++j) {
                Columns x = to_global(scheme, local.dependencies[j].lhs);
                if (auto within = violated(scheme, x)) split = Split{std::move(x), std::move(*within), true, {}};
            }
        } else if (!split && !meter.out()) {
            const std::optional<std::optional<Split>> found =
                wide_split(scheme, search, InPart{in_scheme, token}, all, budget.least_sets, meter);
            if (found) {
                split = *found;
            } else if (!meter.out()) {
                proposal.cut_short = CutShort::work;
            }
        }
        if (meter.out()) {
            pending.push_back({std::move(scheme), k, std::move(search)});
            continue;
        }
        if (!split) {
            proposal.schemes.push_back(std::move(scheme));
            continue;
        }
        const auto& [x, within, violation, also] = *split;
        Columns rest;
        std::set_difference(within.begin(), within.end(), x.begin(), x.end(), std::back_inserter(rest));
        // Without a violation, X determines the scheme: its closure within it is all of it.
        const std::size_t listed = 3 * scheme.size() + x.size() + 2 * within.size() + (x.size() + 2) * also.size();
        BcnfSplit* made = nullptr;
        if (trace.take(listed)) {
            made = &proposal.splits.emplace_back(
                BcnfSplit{scheme, {x, rest}, violation ? within : scheme, {within}, violation, also});
        }
        if (!violation) {
            proposal.splits_without_violation += 1 + also.size();
            for (std::uint32_t a : also) {
                Columns taken = x;
                taken.insert(std::lower_bound(taken.begin(), taken.end(), a), a);
                if (made) made->parts.push_back(taken);
                pending.push_back({std::move(taken), k, {}});
            }
            Columns all_taken;
            std::merge(rest.begin(), rest.end(), also.begin(), also.end(), std::back_inserter(all_taken));
            rest = std::move(all_taken);
        }
        Columns second;
        std::set_difference(scheme.begin(), scheme.end(), rest.begin(), rest.end(), std::back_inserter(second));
        if (made) made->parts.push_back(second);
        pending.push_back({std::move(second), k, std::move(search)});
        pending.push_back({within, k, {}});
    }
    proposal.trace_cut_short = trace.out;
    finish_proposal(proposal, names.relation, relation.dependencies, budget);
    return proposal;
}

}  // namespace lossless::design_internal
