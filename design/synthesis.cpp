/*
 * Groups the minimal cover's dependencies by left side into one scheme each, looks for a scheme
 * whose closure reaches every name, and adds a key when it finds none. finish_proposal then
 * completes the list and reports what it dropped. Two budgets run side by side: running out of
 * meter can leave the proposal unfinished, while running out of trace only shortens the recorded
 * steps. Scheme k and step k describe the same group until the key search, so the group steps are
 * filled in before other steps are appended.
 */
#include "design/synthesis.h"

#include <algorithm>
#include <map>
#include <optional>

#include "design/keys.h"
#include "design/review_internal.h"
#include "tableau/closure.h"

namespace lossless::design_internal {

Proposal synthesize(const AllNames& names, const SchemeReview& relation, bool cover_complete,
                    const ReviewBudget& budget) {
    Proposal proposal;
    if (!cover_complete) {
        proposal.cut_short = CutShort::depends;
        return proposal;
    }
    Meter meter{budget.proposal};
    std::map<Columns, std::size_t> scheme_of;
    std::vector<SynthesisStep>& steps = proposal.synthesis_steps;
    for (const FunctionalDependency& d : relation.dependencies) {
        // emplace keeps an existing entry, so a repeated left side finds its first scheme: A->B
        // opens scheme 0 as {A,B}, and A->C then widens it to {A,B,C}.
        const auto [at, added] = scheme_of.emplace(d.lhs, proposal.schemes.size());
        if (added) {
            proposal.schemes.push_back(d.lhs);
            steps.push_back({SynthesisStepKind::group, {}, {}, {}, {}});
        }
        Columns& scheme = proposal.schemes[at->second];
        // Inserting at upper_bound keeps the scheme sorted. The right side must not be empty,
        // since its first name is read.
        scheme.insert(std::upper_bound(scheme.begin(), scheme.end(), d.rhs[0]), d.rhs[0]);
        steps[at->second].dependencies.push_back(d);
        meter.used += d.lhs.size() + scheme.size();
    }
    TraceBudget trace = trace_budget(names.relation, relation.dependencies);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (!trace.take(proposal.schemes[k].size() + 2 * steps[k].dependencies.size())) {
            steps.resize(k);
            break;
        }
        steps[k].scheme = proposal.schemes[k];
    }
    IdLists lhs;
    IdLists rhs;
    for (const FunctionalDependency& d : relation.dependencies) {
        add_distinct_copy(lhs, d.lhs);
        add_distinct_copy(rhs, d.rhs);
    }
    ClosureEngine engine(names.relation, lhs, rhs);
    const Columns all = relation_columns(names);
    engine.watch(all);
    const std::vector<char> on_right = on_right_side(names.relation, rhs);
    // A name on no right side enters a closure only by being in its start. With names A, B, C and
    // only A->B, this count is 2 (A and C); the scheme {A,B} holds just one of them, so it is
    // skipped without a closure.
    const auto never_on_right = static_cast<std::size_t>(std::count(on_right.begin(), on_right.end(), 0));
    bool has_key = false;
    for (const Columns& scheme : proposal.schemes) {
        if (meter.out()) break;
        // Only a scheme with every name on no right side can hold a key.
        std::size_t never_determined = 0;
        for (std::uint32_t c : scheme) never_determined += on_right[c] ? 0 : 1;
        meter.used += scheme.size();
        if (never_determined != never_on_right) continue;
        close(engine, meter, scheme, all.size());
        if (engine.watched_reached() == all.size()) {
            has_key = true;
            // The key it holds, for the trace, on a meter of its own: the proposal is done,
            // and at most a closure per name of the scheme finds it.
            Meter own{budget.proposal};
            std::optional<Columns> held = find_key(engine, own, scheme, all.size(), on_right);
            if (held && trace.take(2 * scheme.size())) {
                steps.push_back({SynthesisStepKind::key_held, scheme, {}, {}, std::move(*held)});
            } else {
                trace.out = true;
            }
            break;
        }
    }
    std::optional<Columns> key;
    if (!has_key && !meter.out()) {
        key = relation.keys.empty() ? find_key(engine, meter, all, all.size(), on_right) : relation.keys.front();
    }
    if (key) {
        if (trace.take(2 * key->size())) steps.push_back({SynthesisStepKind::key_added, *key, {}, {}, *key});
        proposal.schemes.push_back(std::move(*key));
    }
    // Neither way gave a key, so the schemes go back without passing through finish_proposal.
    if (!has_key && !key) {
        proposal.cut_short = CutShort::work;
        return proposal;
    }
    // The rows in `dropped` index the list as it stood before finish_proposal, hence the copy.
    const std::vector<Columns> before = proposal.schemes;
    std::vector<Redundancy> dropped;
    finish_proposal(proposal, names.relation, relation.dependencies, budget, &dropped);
    for (const Redundancy& r : dropped) {
        if (!trace.take(before[r.row].size() + before[r.within].size())) break;
        steps.push_back({SynthesisStepKind::dropped, before[r.row], {}, before[r.within], {}});
    }
    proposal.trace_cut_short = trace.out;
    return proposal;
}

}  // namespace lossless::design_internal
