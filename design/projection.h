// Internal to design/: the dependencies that hold within a scheme, projected
// from every dependency.
//
// Contract: as design/review_internal.h. A projection that is not complete (the meter
// ran out) holds only what was found so far.
#pragma once

#include <cstddef>
#include <vector>

#include "design/all_closures.h"
#include "design/cover.h"
#include "design/review_internal.h"
#include "problem/model.h"

namespace lossless::design_internal {

// Dependencies on the columns of one scheme, numbered 0 to width - 1.
struct Local {
    std::vector<Single> dependencies;
    bool complete = false;
};

// Every subset X of `scheme` (at most widest_by_subsets columns): X+ under every
// dependency, skipping X when one of its names is determined by the rest (X+ is then
// the rest's). The dependencies X->A with no smaller left side are a cover,
// left-reduced from the start. In increasing order, X comes after X less its lowest
// name, whose closure is still on the stack of states: X+ grows from it.
Local project_by_subsets(const Columns& scheme, AllClosures& closures, Meter& meter);

// Projects `singles` (equivalent to every dependency) by resolving away, one at a time,
// each name outside `scheme`: X->Z and ZY->B give XY->B. A name on no left side implies
// nothing, so its dependencies simply go first.
Local project_by_elimination(const Columns& scheme, std::size_t columns, std::vector<Single> singles, Meter& meter);

// Minimizes the projection of the cover on `scheme` (as `local` holds it). When the
// cover is minimal, the left sides of what it already holds within the scheme are no
// wider than closures within the scheme need (they are the same closures), and none of
// them follows from the rest (elimination derives nothing with its help, so the rest
// follows from the cover without it): only the dependencies elimination added are
// reduced or dropped.
bool minimize_projection(Local& local, const Columns& scheme, const MinimalCover& cover, Meter& meter);

}  // namespace lossless::design_internal
