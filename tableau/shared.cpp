// The marking test on the shared form (its cost model, with the argument: doc/performance.md).
//
// A rule turns active once two rows pass both its tests; from then on it acts on every
// row marked on its left side, so a row's final marks are its scheme's closure under the
// active rules. The test runs in rounds. Each round activates the rules that passed,
// closes again only the rows marked on one of their left sides, each from the marks it
// has, and tests again only the rules on a column that gained marks; the index of where
// the marks are grows with what a round added. Rows that gain the same columns share them
// through nodes, so a star's rows all point at one set of derived columns.
//
// The engine's parts: shared_nodes (the marks' nodes and tries), shared_memo (the memo),
// shared_index (where the marks are), shared_tests (the rules' tests), shared_closure
// (closing rows), shared_upgrade (bringing nodes up), shared_rounds (the rounds) and
// shared_bits (the turn to bits); shared_engine.h holds them together.
#include "tableau/shared_engine.h"

namespace lossless::marking {

Outcome shared_chase(Marks& m, Rules& rules, Until until) {
    using shared::RoundEnd;
    switch (shared::Engine(m, rules, until).run()) {
        case RoundEnd::carry_on:
            return Outcome::done;
        case RoundEnd::full_row:
            return Outcome::full_row;
        case RoundEnd::too_dense:
            break;
    }
    shared::to_bits(m);
    dense_chase(m, rules);
    return Outcome::done;
}

}  // namespace lossless::marking
