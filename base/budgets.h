// Every work budget in one place: how much each check may spend before it stops and
// says it was cut short (base/cut_short.h). What a check that stopped reports is still
// true; it is only incomplete. The design review's are set for a problem that fits in
// the processor's caches, and divided by touch_cost (tableau/closure.h) where a larger
// problem would take longer per unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lossless {

// Units of work (a cell looked up, a row moved to another class) after which the full
// chase stops: a second or two on a desktop machine. A cell that gets a symbol other
// than its row's own is charged `full_chase_cell_cost`: it takes memory, and looking it
// up again misses the cache once the cells outgrow it.
inline constexpr std::uint64_t full_chase_work_budget = 60'000'000;
inline constexpr std::uint64_t full_chase_cell_cost = 32;

// Work after which neither test is followed step by step any further: name tests in
// the marking test, rows compared in the full chase.
inline constexpr std::uint64_t steps_work_budget = 10'000'000;

// Closure work after which a closure asked for by name is not followed further.
inline constexpr std::uint64_t closure_work_budget = 20'000'000;

// Closure work after which no more dependencies implied through names in no scheme are
// sought.
inline constexpr std::uint64_t outside_work_budget = 20'000'000;

// Closure work after which the preservation test is not finished: a second or two on a
// desktop machine, divided by touch_cost for a problem that outgrows the caches
// (100,000,000 units took 8 s on a random problem of 1,000,000 schemes), while one of
// 100,000 schemes completes in a fifth of this.
inline constexpr std::uint64_t preservation_work_budget = 40'000'000;

// Closures, and the candidates built between them, after which the key search of a
// lossy decomposition's relation stops.
inline constexpr std::uint64_t key_work_budget = 20'000'000;

// Beyond this many cells (of the tableau with the scheme added) no repair is sought.
inline constexpr std::size_t repair_cell_limit = 4096;
// Work of all the chases and marking tests of one search for a repair (each charged
// what it spent, or the size of its problem), after which the search stops: a second
// or so.
inline constexpr std::uint64_t repair_work_budget = 30'000'000;

// Closure work after which the claims of a student's answer left are not decided.
inline constexpr std::uint64_t answer_work_budget = 40'000'000;

// The design review's budgets, in units of a column reached or a dependency looked at.
// review_design divides them by touch_cost for a problem that outgrows the caches.
struct ReviewBudget {
    std::uint64_t closure = 20'000'000;           // each requested closure
    std::uint64_t cover = 60'000'000;             // the minimal cover
    std::uint64_t scheme = 4'000'000;             // the relation, and each scheme
    std::uint64_t all_schemes = 10'000'000;       // every scheme together (and all_schemes_per_name)
    std::uint64_t proposal = 4'000'000;           // building the 3NF synthesis
    std::uint64_t bcnf = 200'000'000;             // building the BCNF decomposition
    std::uint64_t proposal_test = 2'000'000;      // each test of a proposal
    std::size_t proposal_cells = 1 << 18;         // no full chase of a proposal's tableau beyond it
    std::uint64_t scheme_overhead = 100;          // charged to all_schemes per scheme, whatever its work
    std::uint64_t all_schemes_per_name = 200;     // added to all_schemes per name the scheme lines list
    std::uint64_t all_schemes_most = 20'000'000;  // ... up to this
    std::size_t base_closure = 256;               // a single name's closure this large serves as a base
    std::size_t least_sets = 16;                  // BCNF: closures for a name's least sets, before a split
                                                  // without a violation
};

// The names the trace of a proposal (its steps or splits) may list, per name of the
// relation and of its dependencies, and this many more: past them it stops, as a split
// of a wide scheme lists it again, and the account would grow faster than the problem.
inline constexpr std::size_t trace_names_per_name = 8;
inline constexpr std::size_t trace_names_least = 4096;

// The widest scheme the review handles by all its subsets (2^16 closures at most):
// projecting dependencies onto it, and looking for a violation of BCNF in it or in a
// part of the BCNF decomposition. Wider ones take methods whose work grows more slowly.
inline constexpr std::size_t widest_by_subsets = 16;

}  // namespace lossless
