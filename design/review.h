// The design review: attribute closures step by step, a minimal cover, and for the
// whole relation and each scheme the dependencies that hold within it, its candidate
// keys and its normal form; the two-scheme test; and two proposed decompositions, 3NF
// synthesis and BCNF decomposition, each checked by both lossless-join tests and the
// preservation test.
//
// Closures use every dependency as written, names no scheme lists included, so that
// what is implied through such names counts. Finding keys and projecting dependencies
// grow exponentially with a scheme's width: each part stops after a fixed amount of
// work and says so. What a part that was cut short lists is still true; it is only
// incomplete.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/budgets.h"
#include "base/cut_short.h"
#include "design/all_names.h"
#include "design/closure_steps.h"
#include "design/cover.h"
#include "design/dependency.h"
#include "design/proposal.h"
#include "design/scheme_review.h"
#include "design/two_scheme.h"

namespace lossless {

struct DesignReview {
    MinimalCover cover;  // over every name
    SchemeReview relation;
    std::optional<TwoSchemeTest> two_scheme_test;  // when there are exactly two schemes
    // Per scheme line, up to the first not reviewed: the lines after schemes.size() are
    // cut short (CutShort::review), their turn coming after the budget for all schemes
    // ran out, and listed only by their number.
    std::vector<SchemeReview> schemes;
    std::size_t schemes_not_reviewed = 0;
    Proposal synthesis_3nf;
    Proposal bcnf_decomposition;

    std::size_t scheme_count() const { return schemes.size() + schemes_not_reviewed; }
    // The review of scheme line `row` (from 0), one not reviewed included; such a
    // review lists no scheme.
    const SchemeReview& scheme(std::size_t row) const;
};

// The proposals keep to the relation's columns and are tested under its dependencies
// (design.relation.dependencies), which is all the relation is bound by.
DesignReview review_design(const AllNames& names, const ReviewBudget& budget = {});

}  // namespace lossless
