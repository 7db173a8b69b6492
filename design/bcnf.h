// Internal to design/: the BCNF decomposition the design review proposes.
//
// Contract: as design/review_internal.h. Cut short (CutShort::depends) when the
// relation's cover is not complete, or (CutShort::work) with the parts reached when the
// meter runs out; the proposal is tested as proposal.h says.
#pragma once

#include "base/budgets.h"
#include "design/all_closures.h"
#include "design/all_names.h"
#include "design/proposal.h"
#include "design/scheme_review.h"

namespace lossless::design_internal {

// Splits the relation on a dependency that violates BCNF, then each part again, until
// no part has one. Closures under every dependency are those under the relation's
// within its columns.
Proposal decompose_bcnf(const AllNames& names, const SchemeReview& relation, bool cover_complete,
                        const ReviewBudget& budget, AllClosures& all);

}  // namespace lossless::design_internal
