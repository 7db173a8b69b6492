#include <gtest/gtest.h>

#include <random>

#include "design/design.h"
#include "tableau/tableau.h"
#include "tests/worked_examples.h"

namespace lossless {
namespace {

TEST(Design, PreservationAndRedundancyOfWorkedDecompositions) {
    const struct {
        const char* name;
        Schemes schemes;
        Dependencies dependencies;
        bool lossless;
        std::vector<std::size_t> lost;
        std::vector<std::pair<std::size_t, std::size_t>> redundant;
    } cases[] = {
        {"lossless and preserving", {{"A", "B"}, {"B", "C"}}, {{{"A"}, {"B"}}, {{"B"}, {"C"}}}, true, {}, {}},
        {"lossless, B->C lost",
         {{"A", "B"}, {"A", "C"}},
         {{{"A"}, {"B"}}, {{"A"}, {"C"}}, {{"B"}, {"C"}}},
         true,
         {2},
         {}},
        {"preserving but lossy", {{"A", "B"}, {"C", "D"}}, {{{"A"}, {"B"}}, {{"C"}, {"D"}}}, false, {}, {}},
        {"preserved through two schemes",
         {{"A", "B"}, {"B", "C"}},
         {{{"A"}, {"B"}}, {{"B"}, {"C"}}, {{"A"}, {"C"}}},
         true,
         {},
         {}},
        {"A->C alone is lost", {{"A", "B"}, {"B", "C"}}, {{{"A"}, {"C"}}}, false, {0}, {}},
        {"a multi-name left side",
         {{"A", "B", "C"}, {"C", "D"}},
         {{{"A", "B"}, {"C"}}, {{"A", "D"}, {"B"}}},
         false,
         {1},
         {}},
        {"a dependency on itself", {{"A", "B"}, {"C"}}, {{{"A", "C"}, {"A"}}}, false, {}, {}},
        {"unknown names are left out", {{"A", "B"}, {"B", "C"}}, {{{"Z"}, {"C"}}, {{"A"}, {"C", "Z"}}}, false, {}, {}},
        {"redundant schemes",
         {{"A", "B"}, {"A", "B", "C"}, {"B", "A", "A"}, {"C"}},
         {},
         true,
         {},
         {{0, 1}, {2, 0}, {3, 1}}},
    };
    for (const auto& c : cases) {
        const Universe universe = universe_of(c.schemes);
        const Preservation preservation = check_preservation(c.schemes, universe, c.dependencies);
        EXPECT_TRUE(preservation.checked) << c.name;
        EXPECT_EQ(preservation.lost, c.lost) << c.name;
        std::vector<std::pair<std::size_t, std::size_t>> redundant;
        for (const Redundancy& r : redundant_schemes(c.schemes, universe)) redundant.emplace_back(r.row, r.within);
        EXPECT_EQ(redundant, c.redundant) << c.name;
        EXPECT_EQ(is_lossless(c.schemes, universe, c.dependencies), c.lossless) << c.name;
    }
}

TEST(Design, PreservationStopsAtItsWorkBudget) {
    const Schemes schemes = {{"A", "B"}, {"B", "C"}, {"C", "D"}};
    const Dependencies dependencies = {{{"A"}, {"B"}}, {{"B"}, {"C"}}, {{"C"}, {"D"}}, {{"A"}, {"D"}}};
    EXPECT_FALSE(check_preservation(schemes, universe_of(schemes), dependencies, 5).checked);
    EXPECT_TRUE(check_preservation(schemes, universe_of(schemes), dependencies).checked);
}

// Subsets of the columns as bit masks, on at most six attributes.
using Mask = unsigned;

Mask closure(Mask start, const std::vector<std::pair<Mask, Mask>>& fds) {
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [lhs, rhs] : fds) {
            if ((start & lhs) == lhs && (start | rhs) != start) {
                start |= rhs;
                grew = true;
            }
        }
    }
    return start;
}

TEST(Design, PreservationMatchesTheProjectedClosureOnRandomProblems) {
    RandomNames random{std::mt19937(5), {"A", "B", "C", "D", "E", "F", "Z"}};
    for (int round = 0; round < 20000; ++round) {
        Schemes schemes(1 + random.below(4));
        for (Scheme& s : schemes) s = random.list(4, 6);
        Dependencies dependencies(random.below(7));
        for (Dependency& d : dependencies) d = {random.list(2, round % 5 == 0 ? 7 : 6), random.list(2, 6)};
        const Universe universe = universe_of(schemes);
        auto mask_of = [&](const AttributeList& names, bool& known) {
            Mask mask = 0;
            for (const Name& n : names) {
                const auto at = std::lower_bound(universe.begin(), universe.end(), n);
                if (at == universe.end() || *at != n) {
                    known = false;
                } else {
                    mask |= 1u << (at - universe.begin());
                }
            }
            return mask;
        };
        std::vector<std::pair<Mask, Mask>> fds;
        std::vector<std::size_t> tested;
        for (std::size_t k = 0; k < dependencies.size(); ++k) {
            bool known = true;
            const Mask lhs = mask_of(dependencies[k].lhs, known);
            const Mask rhs = mask_of(dependencies[k].rhs, known);
            if (!known) continue;
            fds.emplace_back(lhs, rhs);
            tested.push_back(k);
        }
        // The union of the projections: S -> (S+ & Ri) for every subset S of every scheme.
        std::vector<std::pair<Mask, Mask>> projected;
        for (const Scheme& s : schemes) {
            bool known = true;
            const Mask scheme = mask_of(s, known);
            for (Mask sub = scheme;; sub = (sub - 1) & scheme) {
                projected.emplace_back(sub, closure(sub, fds) & scheme);
                if (sub == 0) break;
            }
        }
        std::vector<std::size_t> lost;
        for (std::size_t t = 0; t < fds.size(); ++t) {
            if ((closure(fds[t].first, projected) & fds[t].second) != fds[t].second) lost.push_back(tested[t]);
        }
        const Preservation preservation = check_preservation(schemes, universe, dependencies);
        ASSERT_TRUE(preservation.checked);
        ASSERT_EQ(preservation.tested, tested.size()) << "round " << round;
        ASSERT_EQ(preservation.lost, lost) << "round " << round;
    }
}

}  // namespace
}  // namespace lossless
