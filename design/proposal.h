// A proposed decomposition (3NF synthesis or BCNF decomposition) and its verdicts: both
// lossless-join tests and the preservation test.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/budgets.h"
#include "base/cut_short.h"
#include "design/dependency.h"
#include "design/redundancy.h"
#include "problem/problem.h"

namespace lossless {

// A step of the 3NF synthesis, in the order taken; replayed, they give its schemes.
enum class SynthesisStepKind {
    group,      // `scheme`: the left side and right sides of `dependencies`
    key_added,  // `scheme`, a key of the relation, as none was held
    key_held,   // `scheme` holds `key`, so no key is added
    dropped,    // `scheme` lies `within` another
};

struct SynthesisStep {
    SynthesisStepKind kind;
    Columns scheme;
    std::vector<FunctionalDependency> dependencies;  // group
    Columns within;                                  // dropped
    Columns key;                                     // key added (the scheme) and key held
};

// A split of the BCNF decomposition: `scheme` into `parts` on `dependency`, X->Y, with
// `closure` X+ within the scheme (Y is X+ less X). On a violation, X+ is not all of the
// scheme and the parts are X+ and the scheme less Y. Else (a split of a wide scheme
// without a violation found) X is a superkey, X+ the scheme, XY is in BCNF, and the
// parts are XY, XC for each C of `also`, and the scheme less Y and `also`.
struct BcnfSplit {
    Columns scheme;
    FunctionalDependency dependency;
    Columns closure;
    std::vector<Columns> parts;
    bool violation = true;
    Columns also;
};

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
    std::vector<SynthesisStep> synthesis_steps;  // 3NF synthesis
    std::vector<BcnfSplit> splits;               // BCNF decomposition, in the order made
    bool trace_cut_short = false;                // the steps or splits stop before the end (budgets.h)
    // The relation's dependencies the schemes do not preserve, when that was checked.
    std::vector<FunctionalDependency> not_preserved;
};

// The proposal's schemes without those inside another, then its verdicts under the
// relation's dependencies. With `dropped`, each scheme left out (by its place before).
void finish_proposal(Proposal& proposal, std::size_t columns, const std::vector<FunctionalDependency>& dependencies,
                     const ReviewBudget& budget, std::vector<Redundancy>* dropped = nullptr);

}  // namespace lossless
