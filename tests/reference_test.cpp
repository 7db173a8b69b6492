/*
 * Runs the reference code on worked examples, comparing the chased tableau cell by cell as well as
 * the verdict, and checks that the reference scheme reader agrees with the stream reader.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "reference.h"
#include "worked_examples.h"

namespace lossless {
namespace {

TEST(ReferenceChase, MarksCellsWithTheirValuesAndDecides) {
    for (const WorkedExample& c : worked_examples()) {
        const Universe universe = universe_of(c.schemes);
        reference::TableauSetup setup = reference::build_tableau(c.schemes, universe);
        reference::chase(setup.tableau, setup.column, c.dependencies);
        EXPECT_EQ(setup.tableau, c.expected) << c.name;
        EXPECT_EQ(reference::has_full_row(setup.tableau), c.lossless) << c.name;
        EXPECT_EQ(reference::is_lossless(c.schemes, universe, c.dependencies), c.lossless) << c.name;
    }
}

TEST(ReferenceReader, MergesTheUniverseLikeTheReader) {
    // The repeats of a and b and the empty name before a comma exercise the merge: the universe is
    // "", A, C, a, b.
    const std::string text = "b,a\n,a,C\nA,b\n\nA->b\n";
    std::istringstream literal(text);
    std::istringstream fast(text);
    const SchemeSection expected = read_schemes(fast);
    const SchemeSection got = reference::read_schemes(literal);
    EXPECT_EQ(got.schemes, expected.schemes);
    EXPECT_EQ(got.universe, expected.universe);
    // Equal dependencies also show that both readers stopped at the same place, just past the
    // blank line.
    EXPECT_EQ(read_dependencies(literal), read_dependencies(fast));
}

}  // namespace
}  // namespace lossless
