#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "tableau/passes.h"
#include "tests/reference/reference.h"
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
        EXPECT_EQ(passes::is_lossless(c.schemes, universe, c.dependencies), c.lossless) << c.name;
    }
}

TEST(Passes, ReportsEachStepThatMarksCells) {
    const Schemes schemes = {{"A", "B"}, {"A", "C"}, {"A", "D"}};
    const Dependencies dependencies = {{{"B"}, {"C"}}, {{"A"}, {"C", "D"}}};
    passes::TableauSetup setup = passes::build_tableau(schemes, universe_of(schemes));
    std::vector<passes::Step> steps;
    passes::run_marking_test(setup.tableau, setup.column, dependencies,
                             [&](const passes::Step& step) { steps.push_back(step); });
    using Cells = std::vector<std::pair<std::size_t, std::size_t>>;
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ((std::tuple{steps[0].pass, steps[0].row_i, steps[0].row_j, steps[0].dependency}),
              (std::tuple{1u, 1u, 2u, 1u}));
    EXPECT_EQ(steps[0].marked, (Cells{{2, 2}, {1, 3}}));
    EXPECT_EQ((std::tuple{steps[1].pass, steps[1].row_i, steps[1].row_j, steps[1].dependency}),
              (std::tuple{2u, 0u, 1u, 1u}));
    EXPECT_EQ(steps[1].marked, (Cells{{0, 2}, {0, 3}}));
}

TEST(Passes, StopsWhenItsWorkBudgetRunsOut) {
    for (const WorkedExample& c : worked_examples()) {
        const Universe universe = universe_of(c.schemes);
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
                    if (setup.tableau[r][k] != 0) {
                        EXPECT_EQ(setup.tableau[r][k], c.expected[r][k]) << budget;
                    }
                }
            }
            ASSERT_LT(budget, 10000u) << c.name;
        }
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
    EXPECT_EQ(read_dependencies(literal), read_dependencies(fast));
}

}  // namespace
}  // namespace lossless
