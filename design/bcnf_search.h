// Internal to design/: a split of a part of the BCNF decomposition too wide
// for a look at every subset of its names.
//
// Contract: as design/review_internal.h. The part must be the one AllClosures watches;
// a WideSearch carries what was learnt of a part into the larger part split from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "design/all_closures.h"
#include "design/review_internal.h"
#include "problem/problem.h"

namespace lossless::design_internal {

// How a part splits: into X+ within it, and the part without X+ - X.
struct Split {
    Columns x;
    Columns within;
    bool violation = true;  // X->X+ violates BCNF in the part; else X determines the part
    Columns also;           // without a violation: names A, each taken off into XA as well
};

// What the search for a violation in a wide part has shown, in terms that hold in every
// part split from it: a set closed within a scheme, or determining it, violates BCNF in
// no part of it; a name the others do not determine is not determined in any part
// either, nor is one that needs every other name of the scheme. The search of the
// larger part goes on where its parent's stopped.
struct WideSearch {
    std::uint32_t single = 0;  // names below it do not alone violate BCNF
    Columns rest;              // those of them that alone do not determine the part
    std::uint32_t paired = 0;  // names below it: no A of a pair (see pair_split)
};

// Whether a column is in the part being searched.
struct InPart {
    const std::vector<std::uint32_t>& token_of;
    std::uint32_t token;
    bool operator()(std::uint32_t c) const { return token_of[c] == token; }
};

// A split of the watched wide `scheme` (see pair_split); nothing within when it is in
// BCNF; nothing at all when the meter ran out. A set holding a name that alone
// determines the scheme is a superkey, so a violation X->A has X among the other
// names, the rest, and A too (X+ would hold A+): a single name is tried first, and when
// the rest are few, every subset of them, so that the split is on a violation.
std::optional<std::optional<Split>> wide_split(const Columns& scheme, WideSearch& search, InPart in_part,
                                               AllClosures& all, std::size_t least_sets, Meter& meter);

}  // namespace lossless::design_internal
