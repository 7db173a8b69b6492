/*
 * Drops redundant schemes from a proposal, then tests the ones left for dependency preservation
 * and losslessness, writing the verdicts back into the proposal. One column form serves both
 * stages: it first holds every scheme, then is rebuilt from the kept ones before the dependencies
 * are added. The tests therefore judge the reduced proposal.
 */
#include "design/proposal.h"

#include <algorithm>

#include "design/preservation.h"
#include "design/redundancy.h"
#include "design/review_internal.h"
#include "tableau/full_chase.h"
#include "tableau/tableau.h"

namespace lossless {

void finish_proposal(Proposal& proposal, std::size_t columns, const std::vector<FunctionalDependency>& dependencies,
                     const ReviewBudget& budget, std::vector<Redundancy>* dropped) {
    ColumnForm form;
    form.columns = columns;
    for (const Columns& scheme : proposal.schemes) design_internal::add_distinct_copy(form.rows, scheme);
    std::vector<char> drop(proposal.schemes.size(), 0);
    for (const Redundancy& r : redundant_schemes(form)) {
        // Rows were added one per scheme in order, so a row number is also an index into the
        // schemes.
        drop[r.row] = 1;
        if (dropped) dropped->push_back(r);
    }
    std::vector<Columns> kept;
    form.rows = {};
    for (std::size_t k = 0; k < proposal.schemes.size(); ++k) {
        if (drop[k]) continue;
        // Copy before the move below, which gives the scheme's columns away.
        design_internal::add_distinct_copy(form.rows, proposal.schemes[k]);
        kept.push_back(std::move(proposal.schemes[k]));
    }
    proposal.schemes = std::move(kept);
    for (std::size_t k = 0; k < dependencies.size(); ++k) {
        design_internal::add_distinct_copy(form.lhs, dependencies[k].lhs);
        design_internal::add_distinct_copy(form.rhs, dependencies[k].rhs);
        form.dependency.push_back(k);
    }
    const Preservation preservation = check_preservation(form, budget.proposal_test);
    // A test cut short leaves both preservation fields as they came, since its lost list may be
    // partial.
    if (!is_cut_short(preservation.cut_short)) {
        proposal.preserving = preservation.lost.empty();
        for (const std::size_t k : preservation.lost) proposal.not_preserved.push_back(dependencies[k]);
    }
    // The marking test keeps its own bounds at any size (tableau/marks.h).
    proposal.marking_lossless = has_full_row(marking_test(form, Until::full_row));
    // A row the marking test fills, the full chase fills too.
    const std::size_t cells = form.rows.size() * std::max<std::size_t>(columns, 1);
    if (proposal.marking_lossless == true) {
        proposal.full_chase_lossless = true;
    } else if (cells <= budget.proposal_cells) {
        // With 4 kept schemes over 10 columns, cells is 40, so the chase runs only if
        // proposal_cells is at least 40.
        const std::optional<FullChase> chased = full_chase(form, budget.proposal_test);
        if (chased && !is_cut_short(chased->cut_short))
            proposal.full_chase_lossless = first_distinguished_row(*chased).has_value();
    }
}

}  // namespace lossless
