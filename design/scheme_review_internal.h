// Internal to design/: the review of one scheme: its projection, a minimal
// cover of it, its keys and its normal form.
//
// Contract: as design/review_internal.h; cut short (CutShort::work) when the meter runs
// out, with what was found so far.
#pragma once

#include <vector>

#include "design/all_closures.h"
#include "design/all_names.h"
#include "design/cover.h"
#include "design/review_internal.h"
#include "design/scheme_review.h"
#include "problem/problem.h"

namespace lossless::design_internal {

struct TargetResult {
    SchemeReview review;
    std::vector<Single> cover;  // on the scheme's own columns
    bool cover_complete = false;
};

// Reviews `scheme` (ascending columns). `cover` is equivalent to every dependency.
TargetResult review_target(const Columns& scheme, const AllNames& names, AllClosures& all, const MinimalCover& cover,
                           Meter& meter);

}  // namespace lossless::design_internal
