/*
 * Checks the pass-by-pass marking test against worked examples, then uses it as the yardstick for
 * the step-by-step test on columns. A case goes from schemes to a universe, from there to a
 * tableau, and then through a run that marks the tableau in place, so a second run needs a newly
 * built one. Steps reach the tests through a callback, and a work budget can end a run early. The
 * last test compares the two scheme readers on one text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "problem/problem.h"
#include "tableau/marking_steps.h"
#include "tests/reference/passes.h"
#include "tests/reference/reader.h"
#include "tests/reference/reference.h"
#include "tests/reference/report.h"
#include "tests/worked_examples.h"

namespace lossless {
namespace {

TEST(Passes, MarksCellsWithTheirValuesAndDecides) {
    for (const WorkedExample& c : worked_examples()) {
        const Universe universe = universe_of(c.schemes);
        passes::TableauSetup setup = passes::build_tableau(c.schemes, universe);
        passes::run_marking_test(setup.tableau, setup.column, c.dependencies);
        EXPECT_EQ(setup.tableau, c.expected) << c.name;
        EXPECT_EQ(passes::has_full_row(setup.tableau), c.lossless) << c.name;
        // The one-call form starts again from the schemes, so the marks left in setup cannot help
        // it.
        EXPECT_EQ(passes::is_lossless(c.schemes, universe, c.dependencies), c.lossless) << c.name;
    }
}

// Rows 0 and 1 agree on A, but neither holds D at first, so the pair gives no step in pass 1
// although row 1 holds C. Rows 1 and 2 hold C and D between them, and each takes the one it lacks.
// Row 1 then has both, and pass 2 can fill row 0. B->C gives no step, since B stands in row 0
// alone.
TEST(Passes, ReportsEachStepThatMarksCells) {
    const Schemes schemes = {{"A", "B"}, {"A", "C"}, {"A", "D"}};
    const Dependencies dependencies = {{{"B"}, {"C"}}, {{"A"}, {"C", "D"}}};
    passes::TableauSetup setup = passes::build_tableau(schemes, universe_of(schemes));
    std::vector<passes::Step> steps;
    passes::run_marking_test(setup.tableau, setup.column, dependencies,
                             [&](const passes::Step& step) { steps.push_back(step); });
    using Cells = std::vector<std::pair<std::size_t, std::size_t>>;
    // Stops here on a wrong count, since the lines below index both steps.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ((std::tuple{steps[0].pass, steps[0].row_i, steps[0].row_j, steps[0].dependency}),
              (std::tuple{1u, 1u, 2u, 1u}));
    // Cells are row, then column, in the order of the right side: C is column 2 and D is column 3.
    // Passes count from 1, rows and dependencies from 0.
    EXPECT_EQ(steps[0].marked, (Cells{{2, 2}, {1, 3}}));
    EXPECT_EQ((std::tuple{steps[1].pass, steps[1].row_i, steps[1].row_j, steps[1].dependency}),
              (std::tuple{2u, 0u, 1u, 1u}));
    EXPECT_EQ(steps[1].marked, (Cells{{0, 2}, {0, 3}}));
}

TEST(Passes, StopsWhenItsWorkBudgetRunsOut) {
    for (const WorkedExample& c : worked_examples()) {
        const Universe universe = universe_of(c.schemes);
        // Raises the budget by one until a run finishes, so the cut falls at each possible point
        // on the way.
        for (std::uint64_t budget = 0;; ++budget) {
            passes::TableauSetup setup = passes::build_tableau(c.schemes, universe);
            std::size_t steps = 0;
            const bool finished = passes::run_marking_test(
                setup.tableau, setup.column, c.dependencies, [&](const passes::Step&) { ++steps; }, budget);
            if (finished) {
                EXPECT_EQ(setup.tableau, c.expected) << c.name;
                break;
            }
            // Cut short: only cells the whole chase marks, with their values.
            for (std::size_t r = 0; r < setup.tableau.size(); ++r) {
                for (std::size_t k = 0; k < setup.tableau[r].size(); ++k) {
                    // Zero means not yet marked, which a cut run may leave anywhere; a mark
                    // already made must have its final value.
                    if (setup.tableau[r][k] != 0) {
                        EXPECT_EQ(setup.tableau[r][k], c.expected[r][k]) << budget;
                    }
                }
            }
            // Ends the test if no budget up to 10000 is enough; without it the loop might never
            // end.
            ASSERT_LT(budget, 10000u) << c.name;
        }
    }
}

// The account's step-by-step marking test, on columns, against the pass-by-pass test on
// names: the same steps in the same order, the same marks, and the same point where a
// budget cuts it short.
void expect_same_steps(const Schemes& schemes, const Dependencies& dependencies, std::uint64_t budget,
                       const std::string& name) {
    std::ostringstream text;
    write_schemes(text, schemes);
    write_dependencies(text, dependencies);
    // The problem goes through text and the parser, so rows and dependencies must keep their order
    // for the step numbers to match.
    const marking::Steps got = marking::run(parse_problem(text.str()), budget);
    passes::TableauSetup setup = passes::build_tableau(schemes, universe_of(schemes));
    std::vector<passes::Step> expected;
    const bool finished = passes::run_marking_test(
        setup.tableau, setup.column, dependencies, [&](const passes::Step& step) { expected.push_back(step); }, budget);
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its next case.
    ASSERT_EQ(is_cut_short(got.cut_short), !finished) << name << " budget " << budget;
    ASSERT_EQ(got.steps.size(), expected.size()) << name << " budget " << budget;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const marking::Step& a = got.steps[k];
        const passes::Step& b = expected[k];
        EXPECT_EQ((std::tuple{a.pass, a.row_i, a.row_j, a.dependency}),
                  (std::tuple{b.pass, b.row_i, b.row_j, b.dependency}))
            << name << " step " << k;
        ASSERT_EQ(a.marked.size(), b.marked.size()) << name << " step " << k;
        for (std::size_t m = 0; m < a.marked.size(); ++m) {
            EXPECT_EQ(a.marked[m].first, b.marked[m].first) << name << " step " << k;
            EXPECT_EQ(a.marked[m].second, b.marked[m].second) << name << " step " << k;
        }
    }
    // Also compared after a cut, so both runs must have left the same partial tableau.
    for (std::size_t r = 0; r < setup.tableau.size(); ++r) {
        for (std::size_t c = 0; c < setup.tableau[r].size(); ++c) {
            EXPECT_EQ(got.marked[r][c] != 0, setup.tableau[r][c] != 0) << name << " cell " << r << "," << c;
        }
    }
}

// A scheme of one empty name would be a blank line in the text.
bool writable(const Schemes& schemes) {
    return std::none_of(schemes.begin(), schemes.end(), [](const Scheme& s) { return s.size() == 1 && s[0].empty(); });
}

TEST(MarkingSteps, FollowThePassByPassTestOnNames) {
    for (const WorkedExample& c : worked_examples()) {
        if (!writable(c.schemes)) continue;
        for (const std::uint64_t budget :
             {passes::unlimited_work, std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{40}})
            expect_same_steps(c.schemes, c.dependencies, budget, c.name);
    }
    // The fixed seed repeats the same problems on each run, so a round number in a failure is
    // enough to find its case.
    RandomNames random{std::mt19937(20261216), {"A", "B", "C", "D", "E", "", "Z"}};
    for (int round = 0; round < 3000; ++round) {
        const int names = 2 + random.below(4);
        Schemes schemes(random.below(7));
        for (Scheme& s : schemes) s = random.list(4, names);
        Dependencies dependencies(random.below(6));
        for (Dependency& d : dependencies) {
            // Now and then the whole pool is open to both sides, so a dependency can use names
            // outside the range the schemes drew from.
            const int from = random.below(8) == 0 ? static_cast<int>(random.pool.size()) : names;
            d = {random.list(3, from), random.list(3, from)};
        }
        if (!writable(schemes)) continue;
        const std::uint64_t budget =
            round % 2 == 0 ? passes::unlimited_work : static_cast<std::uint64_t>(random.below(200));
        expect_same_steps(schemes, dependencies, budget, "round " + std::to_string(round));
    }
}

TEST(ReferenceReader, MergesTheUniverseLikeTheReader) {
    const std::string text = "b,a\n,a,C\nA,b\n\nA->b\n";
    std::istringstream literal(text);
    std::istringstream fast(text);
    const SchemeSection expected = read_schemes(fast);
    const SchemeSection got = reference::read_schemes(literal);
    EXPECT_EQ(got.schemes, expected.schemes);
    EXPECT_EQ(got.universe, expected.universe);
    // Each stream stands where its scheme reader stopped, so this also checks that both consumed
    // the blank line alike.
    EXPECT_EQ(read_dependencies(literal), read_dependencies(fast));
}

}  // namespace
}  // namespace lossless
