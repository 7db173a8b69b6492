// Worked problems with the tableau each ends in, mark values included.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "problem/names.h"
#include "tests/reference/passes.h"

namespace lossless {

// Names for random small problems in property tests.
struct RandomNames {
    // The same seed and the same order of calls reproduce the same problems, as mt19937's sequence
    // is fixed by the standard.
    std::mt19937 rng;
    std::vector<Name> pool;

    // Gives 0 to n - 1; n must be positive, or the modulo divides by zero.
    int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // 1 to `most` names drawn from the first `from` of the pool, repeats allowed.
    AttributeList list(int most, int from) {
        // The added 1 keeps the list from being empty: with most = 3, below() gives 0 to 2 and the
        // size is 1 to 3.
        AttributeList names(1 + below(most));
        // `from` must not exceed pool.size(), because the index is not checked.
        for (Name& n : names) n = pool[below(from)];
        return names;
    }

    // `count` schemes, each a list(most, from).
    Schemes schemes(int count, int most, int from) {
        // A negative count would convert to a huge size.
        Schemes out(static_cast<std::size_t>(count));
        for (Scheme& s : out) s = list(most, from);
        return out;
    }

    // `count` dependencies, their sides a list(lhs_most, from) and a list(rhs_most, from).
    Dependencies dependencies(int count, int lhs_most, int rhs_most, int from) {
        Dependencies out(static_cast<std::size_t>(count));
        // Braces fix the evaluation order, left side before right, so a seed's draws don't depend
        // on the compiler.
        for (Dependency& d : out) d = {list(lhs_most, from), list(rhs_most, from)};
        return out;
    }
};

// The distinct names of all schemes in sorted order, which is the column order of the expected
// tableaux: {B, A}, {A, C} gives A, B, C. Names found only in dependencies get no column, and no
// schemes give an empty universe.
inline Universe universe_of(const Schemes& schemes) {
    Universe universe;
    for (const Scheme& s : schemes) universe.insert(universe.end(), s.begin(), s.end());
    // Sorting must come first, as std::unique drops only adjacent repeats.
    std::sort(universe.begin(), universe.end());
    universe.erase(std::unique(universe.begin(), universe.end()), universe.end());
    return universe;
}

// One problem with its final tableau and verdict. In "B->C", the rows for A,B and B,C start as 1 1
// 0 and 0 1 1; both have B marked, so the first gains a mark under C and ends as 1 1 2, a row
// without zeros, hence lossless.
struct WorkedExample {
    const char* name;
    Schemes schemes;
    Dependencies dependencies;
    // Row i belongs to schemes[i] and columns follow universe_of(schemes). 0 is an unmarked cell;
    // a name listed twice in its scheme shows 2.
    passes::Tableau expected;  // after the chase, mark values included
    // True in exactly those examples where some expected row has no 0; the empty tableau counts as
    // false.
    bool lossless;
};

// Order and grouping of dependencies are part of each example. Swapping A->B and B->C keeps the
// verdict but changes a mark from 4 to 5, and A->B,C,D leaves the tableau untouched where A->B,
// A->C, A->D fill every cell. Don't sort, merge or split them.
inline std::vector<WorkedExample> worked_examples() {
    // Shared by three examples. Its starting rows are 1 1 0 0, 1 0 1 0 and 0 1 1 1, so an example
    // that expects just these is one where no dependency acts.
    const Schemes ab_ac_bcd = {{"A", "B"}, {"A", "C"}, {"B", "C", "D"}};
    const Schemes five = {{"A", "D"}, {"A", "B"}, {"B", "E"}, {"C", "D", "E"}, {"A", "E"}};
    // Values follow WorkedExample's field order. Each dependency is a pair of lists, left side
    // first, so {{{"A"}, {"C", "D"}}} holds the single dependency A->C,D.
    return {
        {"no schemes", {}, {{{"A"}, {"B"}}}, {}, false},
        {"one scheme", {{"B", "A"}}, {}, {{1, 1}}, true},
        {"B->C", {{"A", "B"}, {"B", "C"}}, {{{"B"}, {"C"}}}, {{1, 1, 2}, {0, 1, 1}}, true},
        {"C->B", {{"A", "B"}, {"B", "C"}}, {{{"C"}, {"B"}}}, {{1, 1, 0}, {0, 1, 1}}, false},
        {"no dependency", {{"A", "B"}, {"B", "C"}}, {}, {{1, 1, 0}, {0, 1, 1}}, false},
        {"chain of three",
         {{"A", "B"}, {"B", "C"}, {"C", "D"}},
         {{{"B"}, {"C"}}, {{"C"}, {"D"}}},
         {{1, 1, 2, 3}, {0, 1, 1, 2}, {0, 0, 1, 1}},
         true},
        {"A->C,D needs a second pass",
         {{"A", "B"}, {"A", "C"}, {"A", "D"}},
         {{{"A"}, {"C", "D"}}},
         {{1, 1, 3, 3}, {1, 0, 1, 2}, {1, 0, 2, 1}},
         true},
        {"A->B,C,D never passes the right test",
         {{"A", "B"}, {"A", "C"}, {"A", "D"}},
         {{{"A"}, {"B", "C", "D"}}},
         {{1, 1, 0, 0}, {1, 0, 1, 0}, {1, 0, 0, 1}},
         false},
        {"A->B, A->C, A->D",
         {{"A", "B"}, {"A", "C"}, {"A", "D"}},
         {{{"A"}, {"B"}}, {{"A"}, {"C"}}, {{"A"}, {"D"}}},
         {{1, 1, 2, 2}, {1, 2, 1, 2}, {1, 2, 3, 1}},
         true},
        {"A->B,D blocks B,C->D",
         ab_ac_bcd,
         {{{"A"}, {"B", "D"}}, {{"B", "C"}, {"D"}}},
         {{1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 1}},
         false},
        {"A->B, A->D, B,C->D",
         ab_ac_bcd,
         {{{"A"}, {"B"}}, {{"A"}, {"D"}}, {{"B", "C"}, {"D"}}},
         {{1, 1, 0, 4}, {1, 2, 1, 3}, {0, 1, 1, 1}},
         true},
        {"never equates two unmarked cells",
         ab_ac_bcd,
         {{{"A"}, {"D"}}, {{"B", "C"}, {"A"}}, {{"D"}, {"B"}}},
         {{1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 1}},
         false},
        {"five schemes, nothing marked",
         five,
         {{{"A"}, {"C"}}, {{"B"}, {"C"}}, {{"C"}, {"D"}}, {{"D", "E"}, {"C"}}, {{"C", "E"}, {"A"}}},
         {{1, 0, 0, 1, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 1}, {0, 0, 1, 1, 1}, {1, 0, 0, 0, 1}},
         false},
        {"duplicate name counts twice", {{"A", "A", "B"}, {"A", "C"}}, {{{"A"}, {"C"}}}, {{2, 1, 3}, {1, 0, 1}}, true},
        {"A->B then B->C",
         {{"A"}, {"A", "B"}, {"A", "C"}},
         {{{"A"}, {"B"}}, {{"B"}, {"C"}}},
         {{1, 2, 4}, {1, 1, 4}, {1, 3, 1}},
         true},
        {"B->C then A->B",
         {{"A"}, {"A", "B"}, {"A", "C"}},
         {{{"B"}, {"C"}}, {{"A"}, {"B"}}},
         {{1, 2, 5}, {1, 1, 4}, {1, 3, 1}},
         true},
        {"empty name is the first column", {{"", "A"}, {"", "B"}}, {{{""}, {"B"}}}, {{1, 1, 2}, {1, 0, 1}}, true},
        // A name that no scheme lists is unmarked everywhere: the dependency never acts.
        {"unknown right name", {{"A", "B"}, {"B", "C"}}, {{{"B"}, {"Z"}}}, {{1, 1, 0}, {0, 1, 1}}, false},
        {"unknown name beside a known one",
         {{"A", "B"}, {"B", "C"}},
         {{{"B"}, {"C", "Z"}}},
         {{1, 1, 0}, {0, 1, 1}},
         false},
        {"unknown empty left name", {{"A", "B"}, {"B", "C"}}, {{{""}, {"C"}}}, {{1, 1, 0}, {0, 1, 1}}, false},
    };
}

}  // namespace lossless
