#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "passes.h"
#include "tableau.h"
#include "worked_examples.h"

namespace lossless {
namespace {

using Cells = std::vector<std::vector<std::uint32_t>>;  // marked columns per row, ascending

Cells marked_cells(const Tableau& tableau) {
    Cells cells = tableau.row_columns;
    for (auto& row : cells) std::sort(row.begin(), row.end());
    return cells;
}

Cells marked_cells(const passes::Tableau& tableau) {
    Cells cells(tableau.size());
    for (std::size_t r = 0; r < tableau.size(); ++r) {
        for (std::size_t c = 0; c < tableau[r].size(); ++c) {
            if (tableau[r][c] != 0) cells[r].push_back(static_cast<std::uint32_t>(c));
        }
    }
    return cells;
}

std::string describe(const Schemes& schemes, const Dependencies& dependencies) {
    std::ostringstream out;
    for (const Scheme& s : schemes) {
        for (const Name& n : s) out << '[' << n << ']';
        out << '\n';
    }
    out << '\n';
    for (const Dependency& d : dependencies) {
        for (const Name& n : d.lhs) out << '[' << n << ']';
        out << "->";
        for (const Name& n : d.rhs) out << '[' << n << ']';
        out << '\n';
    }
    return out.str();
}

// Checks the fast test against the pass-by-pass reference: same marked cells, same verdict.
void expect_same_as_reference(const Schemes& schemes, const Dependencies& dependencies) {
    const Universe universe = universe_of(schemes);
    passes::TableauSetup slow = passes::build_tableau(schemes, universe);
    passes::chase(slow.tableau, slow.column, dependencies);
    Tableau fast = build_tableau(schemes, universe);
    chase(fast, dependencies);
    const bool lossless = passes::has_full_row(slow.tableau);
    ASSERT_EQ(marked_cells(fast), marked_cells(slow.tableau)) << describe(schemes, dependencies);
    ASSERT_EQ(has_full_row(fast), lossless) << describe(schemes, dependencies);
    ASSERT_EQ(is_lossless(schemes, universe, dependencies), lossless)
        << describe(schemes, dependencies);
}

TEST(Chase, MarksTheCellsOfTheWorkedExamples) {
    for (const WorkedExample& c : worked_examples()) {
        const Universe universe = universe_of(c.schemes);
        Tableau tableau = build_tableau(c.schemes, universe);
        chase(tableau, c.dependencies);
        EXPECT_EQ(marked_cells(tableau), marked_cells(c.expected)) << c.name;
        EXPECT_EQ(has_full_row(tableau), c.lossless) << c.name;
        EXPECT_EQ(is_lossless(c.schemes, universe, c.dependencies), c.lossless) << c.name;
    }
}

TEST(Chase, RowsWithoutColumnsAreFull) {
    Tableau tableau = build_tableau({{}}, {});
    chase(tableau, {});
    EXPECT_TRUE(has_full_row(tableau));
    EXPECT_FALSE(has_full_row(build_tableau({}, {})));
}

TEST(Chase, MatchesTheReferenceOnRandomProblems) {
    RandomNames random{std::mt19937(20261215), {"A", "B", "C", "D", "E", "F", "G", "", "Z", "a"}};
    for (int round = 0; round < 20000; ++round) {
        const int names = 2 + random.below(7);  // the first `names` of the pool may appear in schemes
        Schemes schemes(random.below(round % 4 == 0 ? 12 : 6));
        for (Scheme& s : schemes) s = random.list(4, names);
        Dependencies dependencies(random.below(9));
        for (Dependency& d : dependencies) {
            // Now and then a name outside the schemes' pool: one no scheme lists.
            const int from = random.below(10) == 0 ? static_cast<int>(random.pool.size()) : names;
            d = {random.list(3, from), random.list(3, from)};
        }
        expect_same_as_reference(schemes, dependencies);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace lossless
