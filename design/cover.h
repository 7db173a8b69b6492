// The minimal cover of every dependency, and the steps that lead to it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/cut_short.h"
#include "design/dependency.h"

namespace lossless {

enum class CoverRule {
    split,       // X->YZ becomes X->Y and X->Z (decomposition)
    trivial,     // X->A with A in X holds always (reflexivity)
    repeated,    // the same single-name dependency twice
    extraneous,  // a left-side name removed: the rest of the left side determines the right
    redundant,   // the dependency follows from the others
};

struct CoverStep {
    CoverRule rule;
    // Its place among all as written; for extraneous and redundant, of the one whose
    // part `before` is (as reduced by the steps before it).
    std::size_t dependency;
    FunctionalDependency before;
    // Extraneous: the shorter one; trivial: what is left, if anything. A split keeps
    // none: its parts are before.lhs -> each name of before.rhs (see replacements).
    std::vector<FunctionalDependency> after;
    // Redundant: a dependency as written whose part, reduced as well, is the same as
    // `before` and was kept when this one was dropped.
    std::optional<std::size_t> same_as;
};

// What `step` leaves in place of its dependency.
std::vector<FunctionalDependency> replacements(const CoverStep& step);

// Equivalent to the dependencies as written, each right side one name; minimal unless
// cut short: no left-side name extraneous, no dependency redundant.
struct MinimalCover {
    std::vector<FunctionalDependency> dependencies;
    std::vector<std::size_t> sources;  // per dependency, the place as written of the one it comes from
    std::vector<CoverStep> steps;
    CutShort cut_short = CutShort::no;
};

}  // namespace lossless
