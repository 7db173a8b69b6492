// Internal to design/: the 3NF synthesis the design review proposes.
//
// Contract: as design/review_internal.h. Cut short (CutShort::depends) when the
// relation's cover is not complete; the proposal is tested as proposal.h says.
#pragma once

#include "base/budgets.h"
#include "design/all_names.h"
#include "design/proposal.h"
#include "design/scheme_review.h"

namespace lossless::design_internal {

// A scheme per left side of the relation's minimal cover, and a key when no scheme
// holds one.
Proposal synthesize(const AllNames& names, const SchemeReview& relation, bool cover_complete,
                    const ReviewBudget& budget);

}  // namespace lossless::design_internal
