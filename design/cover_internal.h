// Internal to design/: the minimal cover, as the design review builds it, and
// the minimizing of any list of dependencies, which the projections onto schemes reuse.
//
// Contract: as design/review_internal.h; a minimized list is still equivalent to the
// one given, even when the meter ran out first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "design/all_closures.h"
#include "design/cover.h"
#include "design/review_internal.h"
#include "problem/problem.h"

namespace lossless::design_internal {

// Removes extraneous left-side names, then redundant dependencies, recording each step
// when `steps` is given; false when the meter ran out first (what is left is still
// equivalent to what came in). With `reducible`, only the dependencies it marks are
// looked at: the others must be a minimal cover's, or implied by fewer of them.
bool minimize_cover(std::vector<Single>& singles, std::size_t columns, Meter& meter, std::vector<CoverStep>* steps,
                    const std::vector<char>* reducible = nullptr);

// The minimal cover; its left sides are reduced with closures under every dependency,
// which are those under the cover's.
MinimalCover minimal_cover(const ColumnForm& form, std::uint64_t budget, AllClosures& all);

}  // namespace lossless::design_internal
