// Internal to design/: the dependencies that hold within a scheme, projected
// from every dependency.
//
// Contract: as design/review_internal.h. A projection that is not complete (the meter
// ran out) holds only what was found so far.
#pragma once

#include <cstddef>
#include <vector>

#include "base/cut_short.h"
#include "design/all_closures.h"
#include "design/cover.h"
#include "design/review_internal.h"
#include "problem/problem.h"

namespace lossless::design_internal {

// Dependencies on the columns of one scheme, numbered 0 to width - 1.
struct Local {
    std::vector<Single> dependencies;
    CutShort cut_short = CutShort::work;  // until the projection is done
};

// The projection of every dependency onto `scheme` (at most widest_by_subsets
// columns), by the closures of its subsets: left-reduced, not yet free of redundancy.
Local project_by_subsets(const Columns& scheme, AllClosures& closures, Meter& meter);

// Projects `singles` (equivalent to every dependency) by resolving away, one at a time,
// each name outside `scheme`: X->Z and ZY->B give XY->B. A name on no left side implies
// nothing, so its dependencies simply go first.
Local project_by_elimination(const Columns& scheme, std::size_t columns, std::vector<Single> singles, Meter& meter);

// Minimizes the projection of the cover on `scheme` (as `local` holds it), looking only
// at what it must; false when the meter ran out first.
bool minimize_projection(Local& local, const Columns& scheme, const MinimalCover& cover, Meter& meter);

}  // namespace lossless::design_internal
