// A proposed decomposition (3NF synthesis or BCNF decomposition) and its verdicts: both
// lossless-join tests and the preservation test.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/budgets.h"
#include "base/cut_short.h"
#include "design/dependency.h"
#include "problem/problem.h"

namespace lossless {

struct Proposal {
    std::vector<Columns> schemes;             // each ascending
    std::optional<bool> full_chase_lossless;  // nothing when the chase was cut short
    std::optional<bool> marking_lossless;     // nothing when the tableau was too large
    std::optional<bool> preserving;           // nothing when the test was cut short
    CutShort cut_short = CutShort::no;        // the schemes themselves are not final
    // BCNF decomposition: splits of wide parts where no violation was found at once,
    // each into a part in BCNF and the rest, without loss. The part split may have been
    // in BCNF already.
    std::size_t splits_without_violation = 0;
};

// The proposal's schemes without those inside another, then its verdicts under the
// relation's dependencies.
void finish_proposal(Proposal& proposal, std::size_t columns, const std::vector<FunctionalDependency>& dependencies,
                     const ReviewBudget& budget);

}  // namespace lossless
