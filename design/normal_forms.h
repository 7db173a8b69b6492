// Internal to design/: the normal form of a scheme, judged from a cover of
// what holds within it and its keys.
//
// Contract: as design/review_internal.h. No normal form is set when the meter ran out
// before the judgement, nor when a name may be prime through a key not yet found.
#pragma once

#include <vector>

#include "design/keys.h"
#include "design/review_internal.h"
#include "design/scheme_review.h"
#include "problem/problem.h"

namespace lossless::design_internal {

// Judges the normal form from the cover and the keys found.
void judge(SchemeReview& review, SchemeJudge& judge, const std::vector<Single>& cover, const std::vector<Columns>& keys,
           bool keys_complete, Meter& meter);

}  // namespace lossless::design_internal
