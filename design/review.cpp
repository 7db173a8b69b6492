/*
 * Runs the design review in a fixed order, since later parts read earlier results: the minimal
 * cover first, then the relation and each scheme line against it, and last the two proposals,
 * which take the relation's review and whether its cover is complete. One budget, scaled to the
 * cost of this problem's work, is divided among the parts.
 */
#include "design/review.h"

#include <algorithm>

#include "design/all_closures.h"
#include "design/bcnf.h"
#include "design/cover_internal.h"
#include "design/scheme_review_internal.h"
#include "design/synthesis.h"
#include "tableau/closure.h"

namespace lossless {

namespace {

using design_internal::AllClosures;
using design_internal::decompose_bcnf;
using design_internal::Meter;
using design_internal::minimal_cover;
using design_internal::relation_columns;
using design_internal::review_target;
using design_internal::synthesize;
using design_internal::TargetResult;

// The budgets of `budget` that bound time, for a problem whose every unit of work
// costs `cost` units' time.
ReviewBudget at_cost(ReviewBudget budget, std::uint64_t cost) {
    // Whole division: a budget below `cost` becomes 0. base_closure and scheme_overhead are not
    // scaled.
    for (std::uint64_t* part :
         {&budget.closure, &budget.cover, &budget.scheme, &budget.all_schemes, &budget.proposal, &budget.bcnf,
          &budget.proposal_test, &budget.all_schemes_per_name, &budget.all_schemes_most}) {
        *part /= cost;
    }
    return budget;
}

}  // namespace

// A reviewed row refers into this object; any other, even one past scheme_count(), gets one shared
// static review.
const SchemeReview& DesignReview::scheme(std::size_t row) const {
    static const SchemeReview not_reviewed = [] {
        SchemeReview review;
        review.cut_short = CutShort::review;
        return review;
    }();
    return row < schemes.size() ? schemes[row] : not_reviewed;
}

DesignReview review_design(const AllNames& names, const ReviewBudget& given) {
    DesignReview review;
    const ColumnForm& form = names.form;
    const ReviewBudget budget = at_cost(given, touch_cost(form));
    AllClosures all(form, budget.base_closure);
    review.cover = minimal_cover(form, budget.cover, all);
    review.two_scheme_test = two_scheme_test(form, all.engine);

    // Past the width of subsets, the relation's cover comes from the minimal cover.
    TargetResult relation;
    // A relation up to that width can be projected without a finished cover. Here cover_complete
    // stays false, which both proposals are told.
    if (names.relation > widest_by_subsets && review.cover.cut_short != CutShort::no) {
        relation.review.scheme = relation_columns(names);
        relation.review.cut_short = CutShort::depends;
    } else {
        Meter meter{budget.scheme};
        relation = review_target(relation_columns(names), names, all, review.cover, meter);
    }
    review.relation = relation.review;

    // Each scheme costs setting up, even one that needs no closure: a fixed charge
    // keeps a problem of very many small schemes within the budget too.
    std::uint64_t spent = 0;
    // Grows with the names in all schemes up to a cap: with a base of 1000, 10 per name and a cap
    // of 5000, 200 names give 3000 and 600 give 5000.
    const std::uint64_t all_schemes =
        std::min(budget.all_schemes + budget.all_schemes_per_name * form.rows.total(), budget.all_schemes_most);
    for (std::size_t k = 0; k < form.rows.size(); ++k) {
        const Columns scheme(form.rows[k].begin(), form.rows[k].end());
        spent += budget.scheme_overhead;
        // `spent` can pass the allowance, so the min keeps the unsigned subtraction from wrapping.
        const std::uint64_t left = all_schemes - std::min(spent, all_schemes);
        Meter meter{std::min(budget.scheme, left)};
        if (left == 0) {
            // Counts this row too: stopping at k = 7 of 10 leaves 3.
            review.schemes_not_reviewed = form.rows.size() - k;
            break;
        }
        SchemeReview one = review_target(scheme, names, all, review.cover, meter).review;
        // A limit below budget.scheme means the allowance shared by all schemes ran short, not the
        // scheme's own budget.
        if (one.cut_short == CutShort::work && meter.limit < budget.scheme) one.cut_short = CutShort::review;
        spent += meter.used;
        review.schemes.push_back(std::move(one));
    }
    review.synthesis_3nf = synthesize(names, review.relation, relation.cover_complete, budget);
    review.bcnf_decomposition = decompose_bcnf(names, review.relation, relation.cover_complete, budget, all);
    return review;
}

}  // namespace lossless
