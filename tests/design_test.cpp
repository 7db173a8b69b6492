/*
 * Checks dependency preservation, redundant schemes, candidate keys, repairs, derivation ranks and
 * closures against worked answers and against slow, direct computations of the same results.
 * Schemes of names first yield a universe, which gives each name its column number; results then
 * refer to schemes, dependencies or columns by position. The random tests draw small problems from
 * fixed seeds, run the engine, recompute the answer by fixpoints or by trying subsets, and compare
 * the two. Before comparing, they assert that the search was not cut short, because a partial
 * answer could differ without being wrong. Other tests pass tiny budgets on purpose and expect the
 * cut to be reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "design/preservation.h"
#include "design/redundancy.h"
#include "design/relation_keys.h"
#include "design/repair.h"
#include "tableau/closure.h"
#include "tableau/full_chase.h"
#include "tableau/tableau.h"
#include "tests/reference/names.h"
#include "tests/worked_examples.h"

namespace lossless {
namespace {

TEST(Design, PreservationAndRedundancyOfWorkedDecompositions) {
    const struct {
        const char* name;
        Schemes schemes;
        Dependencies dependencies;
        bool lossless;
        // Positions in `dependencies`, ascending, since the comparison is of whole vectors. A
        // dependency that names a column outside the schemes is not listed here: in the case with
        // Z both dependencies are left out and the list stays empty.
        std::vector<std::size_t> lost;
        // Pairs of a scheme and one scheme that holds it, both as positions. In "redundant
        // schemes", {B, A, A} counts as the set {A, B}, so scheme 2 is paired with 0, while 0
        // itself is paired with the wider 1; {C} is paired with 1.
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
        {"schemes inside one many times wider",
         {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"},
          {"J"},
          {"U"}},
         {{{"C"}, {"J"}}, {{"C"}, {"U"}}},
         false,
         {1},
         {{1, 0}}},
    };
    for (const auto& c : cases) {
        // The universe comes from the schemes alone, so a name used only in a dependency has no
        // column.
        const Universe universe = universe_of(c.schemes);
        const Preservation preservation = check_preservation(c.schemes, universe, c.dependencies);
        EXPECT_FALSE(is_cut_short(preservation.cut_short)) << c.name;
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
    // The same problem runs with a budget of 5 and then with the default one, so the flag can only
    // come from the budget and not from the problem.
    EXPECT_TRUE(is_cut_short(check_preservation(schemes, universe_of(schemes), dependencies, 5).cut_short));
    EXPECT_FALSE(is_cut_short(check_preservation(schemes, universe_of(schemes), dependencies).cut_short));
}

// Past the caches a unit of work costs more, and the budget shrinks to match; the
// account says the budget the test had.
TEST(Design, PreservationBudgetShrinksPastTheCaches) {
    for (const std::size_t columns : {std::size_t{0}, cache_cells - 1, cache_cells, 3 * cache_cells}) {
        ColumnForm form;
        form.columns = columns;
        // Integer division gives 0 below `cache_cells`, and the maximum lifts that to 1 so the
        // budget is never divided by zero. The four sizes give costs 1, 1, 1 and 3, which covers
        // both sides of the first threshold.
        const std::uint64_t cost = std::max<std::size_t>(1, columns / cache_cells);
        EXPECT_EQ(touch_cost(form), cost) << columns;
        EXPECT_EQ(check_preservation(form).budget, preservation_work_budget / cost) << columns;
    }
}

// Subsets of the columns as bit masks, on at most six attributes.
using Mask = unsigned;

// Plain fixpoint: passes over all the pairs repeat until one adds nothing. A pair with an empty
// left side fires at once, as `(start & 0) == 0`. The result holds `start` itself.
Mask closure(Mask start, const std::vector<std::pair<Mask, Mask>>& fds) {
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [lhs, rhs] : fds) {
            // The second condition lets a pair fire only if it adds a bit. Without it, a pair
            // already satisfied would set `grew` on every pass and the loop would not end.
            if ((start & lhs) == lhs && (start | rhs) != start) {
                start |= rhs;
                grew = true;
            }
        }
    }
    return start;
}

// Compares the engine with the definition of preservation: a dependency survives if it follows
// from the projections of all the dependencies onto the schemes. Listing every subset of every
// scheme is affordable only because the schemes have few names.
TEST(Design, PreservationMatchesTheProjectedClosureOnRandomProblems) {
    RandomNames random{std::mt19937(5), {"A", "B", "C", "D", "E", "F", "Z"}};
    for (int round = 0; round < 20000; ++round) {
        Schemes schemes(1 + random.below(4));
        for (Scheme& s : schemes) s = random.list(4, 6);
        Dependencies dependencies(random.below(7));
        for (Dependency& d : dependencies) d = {random.list(2, round % 5 == 0 ? 7 : 6), random.list(2, 6)};
        const Universe universe = universe_of(schemes);
        // Turns names into a mask whose bit numbers are positions in the universe, which must be
        // sorted for the binary search. `known` is only ever cleared, so one flag can serve both
        // sides of a dependency; once it is false the mask lacks a name and must not be used.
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
            // Skipped dependencies make positions in `fds` fall behind those in `dependencies`.
            // `tested` maps them back: if dependency 0 is skipped, `fds[0]` is dependency 1 and
            // `tested[0]` is 1.
            tested.push_back(k);
        }
        // The union of the projections: S -> (S+ & Ri) for every subset S of every scheme.
        std::vector<std::pair<Mask, Mask>> projected;
        for (const Scheme& s : schemes) {
            bool known = true;
            const Mask scheme = mask_of(s, known);
            // Walks all the subsets of `scheme` downwards: for 0b101 the values are 101, 100, 001
            // and 000. The exit has to be the break below, after the empty set is handled, because
            // 0 - 1 wraps to all ones and the mask would bring back the whole scheme.
            for (Mask sub = scheme;; sub = (sub - 1) & scheme) {
                // The closure uses all of `fds` and is cut to the scheme only afterwards. A path
                // through columns outside the scheme therefore still counts: with A->B and B->C,
                // scheme {A, C} gets A->C.
                projected.emplace_back(sub, closure(sub, fds) & scheme);
                if (sub == 0) break;
            }
        }
        std::vector<std::size_t> lost;
        for (std::size_t t = 0; t < fds.size(); ++t) {
            // The whole right side has to be reached; one column short is enough to count the
            // dependency as lost.
            if ((closure(fds[t].first, projected) & fds[t].second) != fds[t].second) lost.push_back(tested[t]);
        }
        const Preservation preservation = check_preservation(schemes, universe, dependencies);
        ASSERT_FALSE(is_cut_short(preservation.cut_short));
        ASSERT_EQ(preservation.tested, tested.size()) << "round " << round;
        ASSERT_EQ(preservation.lost, lost) << "round " << round;
    }
}

// The textbook test, slowly: for X->Y, Z := X, then Z := Z + ((Z & Ri)+ & Ri) for every
// scheme in turn until a whole pass adds nothing; each closure by passes over all the
// dependencies until none fires.
std::vector<std::size_t> lost_by_textbook(const Schemes& schemes, const Universe& universe,
                                          const Dependencies& dependencies) {
    using Set = std::vector<char>;
    // A name that is not in the universe gets the number one past the last column instead of an
    // error.
    const auto column = [&](const Name& n) {
        const auto at = std::lower_bound(universe.begin(), universe.end(), n);
        return at != universe.end() && *at == n ? static_cast<std::size_t>(at - universe.begin()) : universe.size();
    };
    const auto set_of = [&](const AttributeList& names) {
        // The extra last slot collects every unknown name, so `back()` tells whether the list had
        // one. With 3 columns a set has 4 slots, and slot 3 is the marker.
        Set set(universe.size() + 1, 0);
        for (const Name& n : names) set[column(n)] = 1;
        return set;
    };
    const auto within = [](const Set& part, const Set& whole) {
        for (std::size_t c = 0; c < part.size(); ++c) {
            if (part[c] && !whole[c]) return false;
        }
        return true;
    };
    std::vector<std::pair<Set, Set>> fds;
    std::vector<std::size_t> index;
    for (std::size_t k = 0; k < dependencies.size(); ++k) {
        Set lhs = set_of(dependencies[k].lhs), rhs = set_of(dependencies[k].rhs);
        if (lhs.back() || rhs.back()) continue;  // names a column no scheme lists
        fds.emplace_back(std::move(lhs), std::move(rhs));
        index.push_back(k);
    }
    const auto closure = [&](Set set) {
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [lhs, rhs] : fds) {
                // Skipping a dependency whose right side is already inside does more than save
                // work: firing it again would set `grew` each time and keep the loop running.
                if (!within(lhs, set) || within(rhs, set)) continue;
                for (std::size_t c = 0; c < set.size(); ++c) set[c] |= rhs[c];
                grew = true;
            }
        }
        return set;
    };
    std::vector<Set> rows;
    for (const Scheme& s : schemes) rows.push_back(set_of(s));
    std::vector<std::size_t> lost;
    for (std::size_t t = 0; t < fds.size(); ++t) {
        Set z = fds[t].first;
        // `z` grows in place, so a scheme later in the same pass already sees what earlier ones
        // added. What a later scheme adds may help an earlier one, hence another full pass after
        // any growth.
        for (bool grew = true; grew;) {
            grew = false;
            for (const Set& row : rows) {
                Set part(z.size(), 0);
                for (std::size_t c = 0; c < z.size(); ++c) part[c] = z[c] && row[c];
                const Set closed = closure(part);
                for (std::size_t c = 0; c < z.size(); ++c) {
                    // Only columns of this scheme may enter `z`, even if the closure reached
                    // further. The chained assignment marks the column and the pass together.
                    if (closed[c] && row[c] && !z[c]) z[c] = grew = 1;
                }
            }
        }
        if (!within(fds[t].second, z)) lost.push_back(index[t]);
    }
    return lost;
}

// Problems that reach the engine's shortcuts: cycles of one-name left sides (its bases),
// schemes above 6 and above 64 names, left sides that are empty or name no scheme.
TEST(Design, PreservationMatchesTheTextbookTestOnLargerRandomProblems) {
    // Two names more than the largest draw could need: `names` is at most 99, and the left sides
    // below index up to `names` + 1, which is 100.
    std::vector<Name> pool;
    for (int k = 0; k < 102; ++k) pool.push_back("c" + std::to_string(k));
    RandomNames random{std::mt19937(11), pool};
    for (int round = 0; round < 3000; ++round) {
        const int names = 3 + random.below(round % 10 == 0 ? 97 : 30);
        Schemes schemes(1 + random.below(12));
        for (Scheme& s : schemes) s = random.list(random.below(3) == 0 ? 10 : 4, names);
        // Above 64 names, which only every tenth round can reach, half the problems get one scheme
        // of nearly all the names. Leaving out none, one or two of them lets the width fall on
        // either side of 64: from 65 names it is 65, 64 or 63.
        if (names > 64 && random.below(2) == 0) {
            schemes[0].assign(random.pool.begin(), random.pool.begin() + names - random.below(3));
        }
        Dependencies dependencies(random.below(3 * names / 2 + 2));
        for (Dependency& d : dependencies) {
            // One left side in ten is empty. Of the others, two thirds have one name, which makes
            // cycles of single names likely, and the rest draw one to three names, with repeats
            // possible.
            const int left = random.below(10) == 0 ? 0 : random.below(3) == 0 ? 1 + random.below(3) : 1;
            d.lhs.clear();
            // The range goes two names past `names`, so some left sides hold a name that no scheme
            // lists and both tests must leave the dependency out.
            for (int i = 0; i < left; ++i) d.lhs.push_back(random.pool[random.below(names + 2)]);
            d.rhs = random.list(3, names);
        }
        const Universe universe = universe_of(schemes);
        const Preservation preservation = check_preservation(schemes, universe, dependencies);
        ASSERT_FALSE(is_cut_short(preservation.cut_short)) << "round " << round;
        ASSERT_EQ(preservation.lost, lost_by_textbook(schemes, universe, dependencies)) << "round " << round;
    }
}

// A chain longer than the closures the engine follows when it looks for a base.
TEST(Design, PreservationAlongALongChain) {
    const std::size_t n = 600;
    const auto a = [](std::size_t k) { return "a" + std::to_string(k); };
    Schemes schemes;
    Dependencies dependencies;
    for (std::size_t k = 0; k < n; ++k) {
        schemes.push_back({a(k), a(k + 1)});
        dependencies.push_back({{a(k)}, {a(k + 1)}});
    }
    schemes.push_back({"x", "y"});
    dependencies.push_back({{a(0)}, {a(n)}});          // through every link
    dependencies.push_back({{a(n)}, {"x"}});           // from the end
    dependencies.push_back({{a(n / 2), "x"}, {"y"}});  // from no scheme's names
    dependencies.push_back({{a(0)}, {a(n), "y"}});     // half of it
    const Preservation preservation = check_preservation(schemes, universe_of(schemes), dependencies);
    ASSERT_FALSE(is_cut_short(preservation.cut_short));
    // The 600 links take positions 0 to 599 and the dependency through every link is 600, so it is
    // preserved. The next three, 601 to 603, are lost; the last of them reaches a(n) but not y,
    // and a half-reached right side does not count.
    EXPECT_EQ(preservation.lost, (std::vector<std::size_t>{n + 1, n + 2, n + 3}));
}

// Brute force over the subsets of a few columns: closures by fixpoint, chases in full.
struct Brute {
    // Held by reference, so the form must outlive this object. The masks have 32 bits and the code
    // shifts 1 by the number of columns, so there must be fewer than 32 columns.
    const ColumnForm& form;

    // Columns come out in ascending order, which lets the results be compared directly with other
    // sorted lists: mask 0b1101 gives 0, 2, 3.
    Columns columns_of(std::uint32_t mask) const {
        Columns columns;
        for (std::uint32_t c = 0; c < form.columns; ++c) {
            if ((mask >> c) & 1) columns.push_back(c);
        }
        return columns;
    }

    // `mask` is a copy, which grows to its closure and is then compared with the mask of all
    // columns. With 3 columns, that is (1 << 3) - 1 = 0b111.
    bool determines_all(std::uint32_t mask) const {
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t k = 0; k < form.lhs.size(); ++k) {
                const bool holds = std::all_of(form.lhs[k].begin(), form.lhs[k].end(),
                                               [&](std::uint32_t c) { return (mask >> c) & 1; });
                if (!holds) continue;
                for (std::uint32_t c : form.rhs[k]) {
                    // The bit has to be tested before the next statement sets it; in the other
                    // order `grew` would stay false and the closure would end after one pass.
                    grew |= ((mask >> c) & 1) == 0;
                    mask |= std::uint32_t{1} << c;
                }
            }
        }
        return mask == (std::uint32_t{1} << form.columns) - 1;
    }

    std::vector<Columns> keys() const {
        std::vector<Columns> keys;
        for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << form.columns); ++mask) {
            if (!determines_all(mask)) continue;
            bool minimal = true;
            for (std::uint32_t c = 0; c < form.columns && minimal; ++c) {
                // Dropping single columns is enough to prove a key minimal. A smaller set never
                // determines more than a larger one, so if no set with one column less works, no
                // smaller subset does.
                if ((mask >> c) & 1) minimal = !determines_all(mask & ~(std::uint32_t{1} << c));
            }
            if (minimal) keys.push_back(columns_of(mask));
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Adds `scheme` as one more row on a copy of the form and runs `test` on it. The dependencies
    // are unchanged and the original form stays as it was, so many candidates can be tried one
    // after another.
    template <typename Test>
    bool works(const Columns& scheme, Test test) const {
        ColumnForm more = form;
        for (std::uint32_t c : scheme) more.rows.add(c);
        more.rows.end_list();
        return test(more);
    }
};

bool full_lossless(const ColumnForm& form) { return first_distinguished_row(full_chase(form)).has_value(); }
bool marking_lossless(const ColumnForm& form) { return has_full_row(marking_test(form, Until::full_row)); }

// Text for failure messages: one line of column numbers per scheme, then one line per dependency.
// An empty left side prints as just the arrow.
std::string describe(const ColumnForm& form) {
    std::string out;
    for (std::size_t r = 0; r < form.rows.size(); ++r) {
        for (std::uint32_t c : form.rows[r]) out += std::to_string(c) + " ";
        out += "\n";
    }
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        for (std::uint32_t c : form.lhs[k]) out += std::to_string(c) + " ";
        out += "-> ";
        for (std::uint32_t c : form.rhs[k]) out += std::to_string(c) + " ";
        out += "\n";
    }
    return out;
}

// Dropping any one column of `scheme` breaks `test`.
template <typename Test>
void expect_minimal(const Brute& brute, const Columns& scheme, Test test, int round) {
    // A scheme that can lose two columns but neither one alone would need a test that fails on a
    // larger row and passes on a smaller. The check looks at single columns only, and an empty
    // scheme passes without any test.
    for (std::size_t k = 0; k < scheme.size(); ++k) {
        Columns without = scheme;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
        EXPECT_FALSE(brute.works(without, test)) << "round " << round << ": column " << scheme[k] << " can go";
    }
}

// Checks keys in every round, but repairs only in rounds where the full chase finds the
// decomposition lossy. Six columns at most mean no more than 64 subsets, so each claim about the
// smallest repair can be tried on all of them.
TEST(Design, KeysAndRepairsMatchBruteForceOnRandomProblems) {
    RandomNames random{std::mt19937(99), {"A", "B", "C", "D", "E", "F"}};
    int repaired = 0;
    for (int round = 0; round < 3000; ++round) {
        const int names = 3 + random.below(4);
        const Schemes schemes = random.schemes(1 + random.below(4), 3, names);
        const Dependencies dependencies = random.dependencies(random.below(5), 2, 2, names);
        const ColumnForm form = column_form(schemes, universe_of(schemes), dependencies);
        const Brute brute{form};

        const KeySearch search = candidate_keys(form, 1000);
        ASSERT_FALSE(is_cut_short(search.cut_short));
        std::vector<Columns> keys = search.keys;
        // The order in which the search finds keys is not part of what is tested, so both lists
        // are sorted first.
        std::sort(keys.begin(), keys.end());
        ASSERT_EQ(keys, brute.keys()) << "round " << round << "\n" << describe(form);

        // A lossless decomposition has nothing to repair, so the round ends after its keys are
        // compared.
        if (full_lossless(form)) continue;
        const std::optional<Repair> repair = find_repair(form);
        ASSERT_TRUE(repair) << "round " << round;
        ++repaired;
        EXPECT_TRUE(brute.works(repair->add_scheme, full_lossless)) << "round " << round;
        expect_minimal(brute, repair->add_scheme, full_lossless, round);
        ASSERT_TRUE(repair->smallest) << "round " << round;
        // Tries every set with fewer columns than the repair. Being minimal does not imply this: a
        // repair may lose no column and still be larger than a quite different one.
        for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << form.columns); ++mask) {
            if (static_cast<std::size_t>(std::popcount(mask)) >= repair->add_scheme.size()) continue;
            ASSERT_FALSE(brute.works(brute.columns_of(mask), full_lossless)) << "round " << round << ": smaller";
        }
        // The flag must agree with a separate run of the marking test on the same added scheme,
        // whether it says true or false.
        EXPECT_EQ(repair->marking_lossless, brute.works(repair->add_scheme, marking_lossless)) << "round " << round;
        if (!repair->marking_lossless) {
            // Among the smallest repairs, one that both tests accept is preferred.
            for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << form.columns); ++mask) {
                const Columns same_size = brute.columns_of(mask);
                if (same_size.size() != repair->add_scheme.size()) continue;
                ASSERT_FALSE(brute.works(same_size, full_lossless) && brute.works(same_size, marking_lossless))
                    << "round " << round << ": a repair both tests accept";
            }
            // When the chosen repair fails the marking test, a second scheme has to be supplied
            // for that test. It is checked for minimality only, not for being the smallest.
            ASSERT_TRUE(repair->marking_scheme);
            EXPECT_TRUE(brute.works(*repair->marking_scheme, marking_lossless)) << "round " << round;
            expect_minimal(brute, *repair->marking_scheme, marking_lossless, round);
        }
    }
    // Guards the test itself: if the generator gave almost only lossless problems, the checks on
    // repairs would be skipped and pass without testing much.
    EXPECT_GT(repaired, 100);
}

// AD, B, CE with C->D,E and A->C,E: every smallest repair (A,B,C among them) satisfies
// only the full chase; the marking test needs a larger scheme.
TEST(Design, SomeRepairsSatisfyOnlyTheFullChase) {
    const Schemes schemes = {{"A", "D"}, {"B"}, {"C", "E"}};
    const Dependencies dependencies = {{{"C"}, {"D", "E"}}, {{"A"}, {"C", "E"}}};
    const std::optional<Repair> repair = find_repair(column_form(schemes, universe_of(schemes), dependencies));
    ASSERT_TRUE(repair);
    // Columns follow the sorted names, A to E as 0 to 4, so this is A, B, C. The marking scheme
    // two lines below adds column 4, which is E.
    EXPECT_EQ(repair->add_scheme, (Columns{0, 1, 2}));
    EXPECT_FALSE(repair->marking_lossless);
    EXPECT_EQ(repair->marking_scheme, (Columns{0, 1, 2, 4}));
}

// Silberschatz's ABC, CDE with A->BC, CD->E, B->D, E->A: of the smallest repairs
// (A,D, A,E, B,D, B,E), one the marking test accepts too.
TEST(Design, TheRepairPrefersOneBothTestsAccept) {
    const Schemes schemes = {{"A", "B", "C"}, {"C", "D", "E"}};
    const Dependencies dependencies = {{{"A"}, {"B", "C"}}, {{"C", "D"}, {"E"}}, {{"B"}, {"D"}}, {{"E"}, {"A"}}};
    const std::optional<Repair> repair = find_repair(column_form(schemes, universe_of(schemes), dependencies));
    ASSERT_TRUE(repair);
    // Several repairs tie at two columns, so the test fixes the size and the flags and leaves open
    // which of them is returned.
    EXPECT_EQ(repair->add_scheme.size(), 2u);
    EXPECT_TRUE(repair->smallest);
    EXPECT_TRUE(repair->marking_lossless);
}

// For schemes B and C with C->B, C is a key of the relation but adding it is not
// enough: only B,C repairs the decomposition.
TEST(Design, AKeyAloneDoesNotAlwaysRepair) {
    const Schemes schemes = {{"B"}, {"C"}};
    const ColumnForm form = column_form(schemes, universe_of(schemes), {{{"C"}, {"B"}}});
    // B is column 0 and C is column 1, so the only key is C. Adding {C} would repeat a row the
    // decomposition already has, which cannot make it lossless.
    EXPECT_EQ(candidate_keys(form).keys, (std::vector<Columns>{{1}}));
    const std::optional<Repair> repair = find_repair(form);
    ASSERT_TRUE(repair);
    EXPECT_EQ(repair->add_scheme, (Columns{0, 1}));
    EXPECT_TRUE(repair->smallest);
}

// The searches run on the dependencies reduced once: 100,000 copies of one dependency
// search as fast as one copy, and a search that outgrows its budget says so.
TEST(Design, SearchesChargeEveryChaseTheyRun) {
    Schemes schemes = {{"A", "B", "C", "D", "E", "F", "G", "H"}, {"I", "J", "K", "L", "M", "N", "O", "P"}};
    const Dependencies copies(100'000, Dependency{{"A", "I"}, {"B"}});
    const ColumnForm form = column_form(schemes, universe_of(schemes), copies);
    const std::optional<Repair> repair = find_repair(form);
    ASSERT_TRUE(repair);
    // All 16 columns are needed, B included. Only the added row holds both A and I, so no other
    // row agrees with it on that left side and the dependency cannot supply a missing B.
    EXPECT_EQ(repair->add_scheme.size(), 16u);
    EXPECT_TRUE(repair->smallest);
    const KeySearch keys = candidate_keys(form);
    EXPECT_FALSE(is_cut_short(keys.cut_short));
    EXPECT_EQ(keys.keys.size(), 1u);

    // Out of work: no repair rather than one that is not minimal, and keys marked incomplete.
    EXPECT_FALSE(find_repair(form, 100));
    EXPECT_TRUE(is_cut_short(candidate_keys(form, 10, 100).cut_short));
}

// Ranks against reachability taken the slow way: a column that leads to another ranks no
// higher, and two rank alike exactly when each leads to the other.
TEST(Design, DerivationRanksFollowWhatLeadsWhere) {
    std::mt19937 random(17);
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t columns = 1 + random() % 9;
        const std::size_t count = random() % 14;
        IdLists lhs, rhs;
        std::vector<std::vector<char>> leads(columns, std::vector<char>(columns, 0));
        for (std::size_t k = 0; k < count; ++k) {
            std::vector<std::uint32_t> left, right;
            for (std::uint32_t c = 0; c < columns; ++c) {
                if (random() % 4 == 0) left.push_back(c);
                if (random() % 3 == 0) right.push_back(c);
            }
            // An empty right side gets one random column, so each dependency leads somewhere. Left
            // sides may stay empty; such a dependency adds nothing to `leads`.
            if (right.empty()) right.push_back(static_cast<std::uint32_t>(random() % columns));
            for (std::uint32_t x : left) lhs.add(x);
            lhs.end_list();
            for (std::uint32_t y : right) rhs.add(y);
            rhs.end_list();
            // Each left column alone leads to each right column, even if the dependency needs
            // several together. This is looser than a closure: A,B->C makes A lead to C, though A
            // alone does not determine it.
            for (std::uint32_t x : left) {
                for (std::uint32_t y : right) leads[x][y] = 1;
            }
        }
        for (std::size_t c = 0; c < columns; ++c) leads[c][c] = 1;
        // Transitive closure with the middle column in the outer loop. That order matters: when
        // `via` is handled, paths through all earlier middle columns are already in place, so a
        // single sweep is enough.
        for (std::size_t via = 0; via < columns; ++via) {
            for (std::size_t x = 0; x < columns; ++x) {
                for (std::size_t y = 0; y < columns; ++y) leads[x][y] |= leads[x][via] & leads[via][y];
            }
        }
        const std::vector<std::uint32_t> rank = derivation_ranks(columns, lhs, rhs);
        ASSERT_EQ(rank.size(), columns);
        for (std::size_t x = 0; x < columns; ++x) {
            for (std::size_t y = 0; y < columns; ++y) {
                SCOPED_TRACE("trial " + std::to_string(trial) + ": columns " + std::to_string(x) + ", " +
                             std::to_string(y));
                if (leads[x][y]) {
                    EXPECT_LE(rank[x], rank[y]);
                }
                // Holds in both directions: columns on a common cycle must share a rank, and any
                // two others must differ, even if neither leads to the other.
                EXPECT_EQ(rank[x] == rank[y], leads[x][y] && leads[y][x]);
            }
        }
    }
}

// A closure that stops at a work limit is partial, costs no more than the limit, and
// goes on to the whole closure when extended with no limit.
TEST(Design, ClosuresStopAtTheirWorkLimit) {
    constexpr std::uint32_t length = 10'000;  // 0 -> 1 -> ... -> length - 1
    IdLists lhs, rhs;
    for (std::uint32_t c = 0; c + 1 < length; ++c) {
        lhs.add(c);
        lhs.end_list();
        rhs.add(c + 1);
        rhs.end_list();
    }
    ClosureEngine engine(length, lhs, rhs);
    const std::uint32_t first = 0;
    for (const std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{50}, std::uint64_t{5'000}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        // `work()` is compared as a difference because one engine serves all four limits and its
        // count carries over from earlier rounds. The stop is set relative to it for the same
        // reason.
        const std::uint64_t before = engine.work();
        engine.stop_at(before + limit);
        engine.close(std::span(&first, 1));
        EXPECT_TRUE(engine.cut_short());
        // Allows four units past the limit, so with limit 0 the closure may still cost up to 4.
        EXPECT_LE(engine.work() - before, limit + 4);
        EXPECT_FALSE(engine.reached(length - 1));
        // The limit has to be lifted before extending, or the old stop would still apply. `first`
        // is the column the closure began from, so the call brings no new start and only lets the
        // rest of the chain follow, up to all 10,000 columns.
        engine.never_stop();
        engine.extend(first);
        EXPECT_FALSE(engine.cut_short());
        EXPECT_EQ(engine.order().size(), length);
    }
}

}  // namespace
}  // namespace lossless
