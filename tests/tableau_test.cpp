#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tableau/rules.h"
#include "tableau/tableau.h"
#include "tests/reference/names.h"
#include "tests/reference/passes.h"
#include "tests/reference/report.h"
#include "tests/worked_examples.h"

namespace lossless {
namespace {

using Cells = std::vector<std::vector<std::uint32_t>>;  // marked columns per row, ascending

Cells marked_cells(const Tableau& tableau) {
    Cells cells(tableau.rows);
    for (std::uint32_t r = 0; r < tableau.rows; ++r) cells[r] = marked_columns(tableau, r);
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
    passes::run_marking_test(slow.tableau, slow.column, dependencies);
    const bool lossless = passes::has_full_row(slow.tableau);
    for (const Form form : {Form::by_size, Form::dense, Form::shared, Form::shared_nodes, Form::shared_first}) {
        Tableau fast = build_tableau(schemes, universe, form);
        run_marking_test(fast, dependencies);
        ASSERT_EQ(marked_cells(fast), marked_cells(slow.tableau)) << "form " << static_cast<int>(form) << "\n"
                                                                  << describe(schemes, dependencies);
        ASSERT_EQ(has_full_row(fast), lossless) << describe(schemes, dependencies);
        // Stopped at the first full row, as the verdict is.
        const Tableau stopped = marking_test(column_form(schemes, universe, dependencies), Until::full_row, form);
        ASSERT_EQ(has_full_row(stopped), lossless) << "form " << static_cast<int>(form) << "\n"
                                                   << describe(schemes, dependencies);
    }
    ASSERT_EQ(is_lossless(schemes, universe, dependencies), lossless) << describe(schemes, dependencies);
    const std::optional<std::size_t> full = verdict_full_row(column_form(schemes, universe, dependencies));
    ASSERT_EQ(full.has_value(), lossless) << describe(schemes, dependencies);
    if (full) {
        ASSERT_EQ(marked_cells(slow.tableau)[*full].size(), universe.size()) << describe(schemes, dependencies);
    }
    // Through the text, the parsed problem and its column form with repeated rows dropped
    // (unless a scheme of one empty name would be a blank line).
    const auto blank = [](const Scheme& s) { return s.size() == 1 && s[0].empty(); };
    if (std::any_of(schemes.begin(), schemes.end(), blank)) return;
    // A line "->A" reads as the empty name on the left, not as no name at all.
    const auto no_left_side = [](const Dependency& d) { return d.lhs.empty(); };
    if (std::any_of(dependencies.begin(), dependencies.end(), no_left_side)) return;
    std::ostringstream text;
    write_schemes(text, schemes);
    write_dependencies(text, dependencies);
    ASSERT_EQ(is_lossless(parse_problem(text.str())), lossless) << describe(schemes, dependencies);
}

TEST(Chase, MarksTheCellsOfTheWorkedExamples) {
    for (const WorkedExample& c : worked_examples()) {
        const Universe universe = universe_of(c.schemes);
        Tableau tableau = build_tableau(c.schemes, universe);
        run_marking_test(tableau, c.dependencies);
        EXPECT_EQ(marked_cells(tableau), marked_cells(c.expected)) << c.name;
        EXPECT_EQ(has_full_row(tableau), c.lossless) << c.name;
        EXPECT_EQ(is_lossless(c.schemes, universe, c.dependencies), c.lossless) << c.name;
    }
}

TEST(Chase, RowsWithoutColumnsAreFull) {
    Tableau tableau = build_tableau({{}}, {});
    run_marking_test(tableau, {});
    EXPECT_TRUE(has_full_row(tableau));
    EXPECT_FALSE(has_full_row(build_tableau({}, {})));
}

// The verdict reads the columns no dependency names only through whether one scheme
// lists them all: rows that differ only there count once, and a row that gains every
// named column is full only with all of them.
TEST(Chase, ColumnsNoDependencyNamesDecideOnlyWhichRowsCanBeFull) {
    const struct {
        const char* problem;
        bool lossless;
    } cases[] = {
        {"A,B,X\nB,C\n\nB->C\n", true},       // the row that gains C lists X
        {"A,B\nB,C,X\n\nB->C\n", false},      // the row that lists X lacks A
        {"A,X\nA,Y\nA,B\n\nA->B\n", false},   // no row lists both X and Y
        {"A,X,Y\nA,B\nA,X\n\nA->B\n", true},  // rows alike but for Y: one is full
        {"A,X\nA,Y\n\nA->B\n", false},        // B in no scheme: the rule is set aside
        {"A,B\nA,B\n\n", true},               // no dependency: every column unnamed
        {"A\nB\n\nC->D\n", false},            // a dependency on no scheme's names
        {"a0,b\na0,a1,a2\na0,b1\na0,b2\n\na0->a1\na1->a2\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_lossless(parse_problem(std::string(c.problem))), c.lossless) << c.problem;
    }
}

// A row ends full only if its scheme lists every column no dependency can mark; where
// none does, the verdict comes before the test. The cases stand on either side of that
// line: a column reached only by a dependency that cannot act, repeats in a scheme, a
// right side that names its own left side.
TEST(Chase, ColumnsNoRightSideNamesRuleRowsOut) {
    const struct {
        const char* problem;
        bool lossless;
    } cases[] = {
        {"A,B\nB,C\n\nB->C\n", true},            // A and B on no right side: row 1 lists both
        {"A,C\nB\n\nC->A\n", false},             // B and C: no row lists both
        {"A,B\nA,C\n\nZ->B\nA->C\n", true},      // B reached by no dependency that can act
        {"A,B\nA\nB,C\n\nZ->B\nA->C\n", false},  // row 1 lists A and B, and gains nothing
        {"A,A,A\nA,B\nC\n\nA->B\n", false},      // repeats count once: no row lists A and C
        {"A,B\nA,C\n\nA,B->B,C\nA->B\n", true},  // B right of its own left side and of A->B
        {"A,B\nA,C\n\nA,B->B,C\n", false},       // B only right of its own left side
        {"\n\nA->B\n", false},                   // no scheme
    };
    for (const auto& c : cases) {
        const Problem problem = parse_problem(std::string(c.problem));
        EXPECT_EQ(is_lossless(problem), c.lossless) << c.problem;
        EXPECT_EQ(verdict_full_row(column_form(problem)).has_value(), c.lossless) << c.problem;
    }
}

// The rules a column's new marks call to be tested again: every rule on its right side
// the first time (each against its watch), then those listed on it by their last wait.
// A rule left untested stays listed; an earlier wait's listing, or an active rule's, is
// dropped.
TEST(Waiting, CallsTheRulesThatWaitForAColumn) {
    using marking::watch_any;
    using marking::watch_left;
    constexpr std::uint32_t A = 0, B = 1, C = 2, D = 3;
    marking::RulesBuilder builder(4);
    const std::uint32_t ab[] = {A, B}, bc[] = {B, C}, d[] = {D}, b[] = {B};
    builder.add(std::span(ab, 1), bc);  // A->B,C
    builder.add(d, b);                  // D->B
    marking::Rules rules = builder.build();
    const std::uint32_t abc = rules.lhs[0].front() == A ? 0 : 1;
    const std::uint32_t db = 1 - abc;
    marking::Waiting waiting(rules);
    // Each step: a wait (rule, watch), or a change of a column, whose calls are checked;
    // `untested` is a rule the change's test leaves as it was.
    constexpr std::uint32_t no = 9;
    const struct Step {
        std::uint32_t rule, watch;  // a wait, when rule != no
        std::uint32_t column;       // else a change
        std::vector<std::uint32_t> called;
        std::uint32_t untested = no;
    } steps[] = {
        {abc, C, no, {}},            // not listed: C is read from its rules when it first changes
        {db, watch_left, no, {}},    //
        {no, no, B, {}},             // first change of B: neither waits for it
        {no, no, C, {abc}},          // first change of C: read from its rules
        {abc, C, no, {}},            //
        {no, no, C, {abc}, abc},     // called, but left as it was: stays listed
        {no, no, C, {abc}},          //
        {abc, watch_any, no, {}},    // listed on B and on C
        {abc, B, no, {}},            // that listing is dropped, and B listed again
        {no, no, C, {}},             //
        {no, no, B, {abc}},          // once, though it waited for B twice
        {db, watch_any, no, {}},     //
        {abc, watch_any, no, {}},    //
        {no, no, B, {db, abc}, db},  //
        {no, no, B, {db}},           // db left untested: still listed; abc tested: no wait since
    };
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        const Step& step = steps[k];
        if (step.rule != no) {
            waiting.wait(step.rule, step.watch);
            continue;
        }
        std::vector<std::uint32_t> called;
        waiting.on_change(step.column, [&](std::uint32_t rule) {
            called.push_back(rule);
            return rule != step.untested;
        });
        std::sort(called.begin(), called.end());
        std::vector<std::uint32_t> expected = step.called;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(called, expected) << "step " << k;
    }
    // An active rule's listings are dropped.
    waiting.wait(abc, watch_any);
    rules.activate(abc);
    std::vector<std::uint32_t> called;
    waiting.on_change(C, [&](std::uint32_t rule) { return called.push_back(rule), true; });
    EXPECT_TRUE(called.empty());
}

// The rules of one dependency, column 0 -> columns 1 and 2.
marking::Rules one_rule_0_to_1_2() {
    marking::RulesBuilder builder(3);
    const std::uint32_t a[] = {0}, bc[] = {1, 2};
    builder.add(a, bc);
    return builder.build();
}

// A rule that waited for a column before the column first changed, and that the change
// leaves untested (it was tested already that round), stays listed on the column.
TEST(Waiting, ListsARuleLeftUntestedAtAColumnsFirstChange) {
    const marking::Rules rules = one_rule_0_to_1_2();
    marking::Waiting waiting(rules);
    waiting.wait(0, 2);  // column 2 not read yet: not listed
    int calls = 0;
    waiting.on_change(2, [&](std::uint32_t) { return ++calls, false; });
    waiting.on_change(2, [&](std::uint32_t) { return ++calls, true; });
    EXPECT_EQ(calls, 2);
}

// Rules listed again while a list is walked, past the size at which the lists are
// rebuilt: each rule of the list walked is called once, and all stay listed.
TEST(Waiting, WalksAListWhileItsRulesAreListedAgain) {
    constexpr std::uint32_t rules_count = 3000, y = rules_count;
    marking::RulesBuilder builder(rules_count + 1);
    for (std::uint32_t k = 0; k < rules_count; ++k) {
        const std::uint32_t x[] = {k}, to[] = {y};
        builder.add(x, to);
    }
    marking::Rules rules = builder.build();
    marking::Waiting waiting(rules);
    waiting.on_change(y, [](std::uint32_t) { return true; });  // y read
    for (std::uint32_t rule = 0; rule < rules_count; ++rule) waiting.wait(rule, y);
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<int> calls(rules_count, 0);
        waiting.on_change(y, [&](std::uint32_t rule) {
            ++calls[rule];
            waiting.wait(rule, marking::watch_any);
            return true;
        });
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), rules_count) << "pass " << pass;
    }
}

// Many waits of one rule leave one listing for it however often the lists are rebuilt.
TEST(Waiting, ListsARuleOnceHoweverOftenItWaits) {
    const marking::Rules rules = one_rule_0_to_1_2();
    marking::Waiting waiting(rules);
    for (std::uint32_t c : {1u, 2u}) waiting.on_change(c, [](std::uint32_t) { return true; });
    for (int k = 0; k < 100000; ++k) waiting.wait(0, k % 3 == 0 ? marking::watch_any : 1 + k % 2);
    // The last wait (k = 99999) is for any column.
    for (std::uint32_t c : {1u, 2u}) {
        int calls = 0;
        waiting.on_change(c, [&](std::uint32_t) { return ++calls, true; });
        EXPECT_EQ(calls, 1) << "column " << c;
    }
}

// Rules that fail their test in a round and wait for a column that first gains marks
// later in that round: found by a search of random problems, where the first change of
// the column left them waiting on no list.
TEST(Chase, MatchesTheReferenceWhereRulesWaitForColumnsFirstChangedLater) {
    const struct {
        Schemes schemes;
        Dependencies dependencies;
    } cases[] = {
        {{{"b", "g", "e"}, {"g"}, {"f", "c"}, {"d", "a"}, {"e", "f"}, {"d", "c"}},
         {{{"g"}, {"e"}},
          {{"e"}, {"a"}},
          {{"f"}, {"d"}},
          {{"a"}, {"b"}},
          {{"b"}, {"g"}},
          {{"c"}, {"f"}},
          {{"d"}, {"a"}}}},
        {{{"a", "c1"}, {"a", "h0"}, {"g", "c2"}, {"g"}, {"h0", "h", "c2"}},
         {{{"a"}, {"c1"}}, {{"g"}, {"c2"}}, {{"c1"}, {"c2"}}, {{"h0"}, {"h"}}, {{"h"}, {"c2"}}}},
    };
    for (const auto& c : cases) {
        expect_same_as_reference(c.schemes, c.dependencies);
        if (HasFatalFailure()) return;
    }
}

TEST(Chase, MatchesTheReferenceOnRandomProblems) {
    RandomNames random{std::mt19937(20261215), {"A", "B", "C", "D", "E", "F", "G", "", "Z", "a"}};
    for (int round = 0; round < 20000; ++round) {
        const int names = 2 + random.below(7);  // the first `names` of the pool may appear in schemes
        Schemes schemes(random.below(round % 4 == 0 ? 12 : 6));
        for (Scheme& s : schemes) s = random.list(4, names);
        if (!schemes.empty() && round % 3 == 0)
            schemes.push_back(schemes[random.below(static_cast<int>(schemes.size()))]);
        Dependencies dependencies(random.below(9));
        for (Dependency& d : dependencies) {
            // Now and then a name outside the schemes' pool: one no scheme lists.
            const int from = random.below(10) == 0 ? static_cast<int>(random.pool.size()) : names;
            d = {random.list(3, from), random.list(3, from)};
            if (random.below(20) == 0) d.lhs.clear();  // holds in every row
        }
        expect_same_as_reference(schemes, dependencies);
        if (HasFatalFailure()) return;
    }
}

// Enough rows for several blocks of 64 in the dense form, over few names, so that rows
// share columns and rules chain and cycle within and across blocks.
TEST(Chase, MatchesTheReferenceAcrossBlocks) {
    RandomNames random{std::mt19937(20261217), {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}};
    for (int round = 0; round < 300; ++round) {
        Schemes schemes(65 + random.below(200));
        for (Scheme& s : schemes) s = random.list(3, 10);
        Dependencies dependencies(random.below(12));
        for (Dependency& d : dependencies) d = {random.list(2, 10), random.list(3, 10)};
        expect_same_as_reference(schemes, dependencies);
        if (HasFatalFailure()) return;
    }
}

using Shape = std::pair<std::string, std::pair<Schemes, Dependencies>>;

// Rules that pass one round after another, so that each round changes little: beside a
// wide row, a ring whose rules fire one a round, and many rows that each round closes
// again.
std::vector<Shape> step_shapes(std::size_t n) {
    const auto name = [](const char* prefix, std::size_t k) { return prefix + std::to_string(k); };
    std::vector<Shape> shapes;
    AttributeList full;
    Dependencies d;
    for (std::size_t k = 0; k <= n; ++k) full.push_back(name("a", k));
    for (std::size_t k = 0; k < n; ++k) d.push_back({{name("a", k)}, {name("a", k + 1)}});
    shapes.push_back({"one dependency passing per round", {{{"a0", "b"}, full}, d}});
    AttributeList wide{"a0", "b"};
    for (std::size_t k = 0; k < n; ++k) wide.push_back(name("w", k));
    shapes.push_back({"one dependency passing per round, a wide row", {{wide, full}, d}});
    Schemes s{{"a0", "b"}, full};
    for (std::size_t k = 0; k < n / 2; ++k) s.push_back({"a0", name("b", k)});
    shapes.push_back({"one dependency passing per round, many rows", {s, d}});
    Dependencies named = d;
    for (std::size_t k = 0; k < n / 2; ++k) s.push_back({name("b", k), "x"}), named.push_back({{name("b", k)}, {"x"}});
    shapes.push_back({"one dependency passing per round, many rows apart in a named column", {s, named}});
    // Rows a0,b_k share their marks but for b_k; a rule on b_k and a column of the chain
    // acts on one of them only once that column is reached: activated then (two rows
    // reach it with b_k), or active from the start (two rows list both).
    const std::size_t late = n / 2;
    const std::size_t k = n / 4;
    Schemes acting = s;
    Dependencies on_rare = named;
    acting.push_back({name("b", k), name("a", late), "z"});
    on_rare.push_back({{name("b", k), name("a", late)}, {"z"}});
    shapes.push_back({"one dependency passing per round, a rule on a named column activated late", {acting, on_rare}});
    acting.push_back({name("b", k), name("a", late)});
    shapes.push_back({"one dependency passing per round, a rule on a named column acting late", {acting, on_rare}});
    // A row that gains a column of its own each round beside the chain (a_k,c->d_k, with
    // every d_k in one other row), and rows d_k,s_k beside: its node grows wider than
    // what the nodes above it gain in a round.
    Schemes own_each{{"a0", "b", "c"}, full, {"a0", "e", "c"}};
    Dependencies derives = d;
    for (std::size_t k = 0; k < n; ++k) {
        own_each[2].push_back(name("d", k));
        own_each.push_back({name("d", k), name("s", k)});
        derives.push_back({{name("a", k), "c"}, {name("d", k)}});
    }
    shapes.push_back({"one dependency passing per round, a row gaining a column of its own", {own_each, derives}});
    // Rows a0,u0,v_j with u0 in more rows than the rare bound and u0->x: rows apart in a
    // frequent column that only rules of its own lead from share one node; a rule on u0
    // activated late (once those rows reach y by a_late->y) adds w to them all.
    Schemes combos{{"a0", "b"}, full, {"u0", "x"}, {"u1", "x"}, {name("a", late), "y"}, {"u0", "t", "w"}};
    for (std::size_t j = 0; j < 70; ++j) combos.push_back({"a0", "u0", name("v", j)});
    Dependencies on_u = d;
    on_u.insert(on_u.end(), {{{"u0"}, {"x"}}, {{"u1"}, {"x"}}, {{name("a", late)}, {"y"}}, {{"u0"}, {"w", "y"}}});
    shapes.push_back({"one dependency passing per round, rows apart in frequent columns", {combos, on_u}});
    // Rules whose right side gains marks every round, not tested again until what they
    // lack arrives: a_k,e_k->z, whose left side two rows hold from round k on, with z
    // gained every round; and p->a_1..a_n,q, whose rows gain a link a round (one that
    // passes in the end, one never).
    Schemes hub{{"a0", "b"}, full};
    Dependencies to_z = d;
    for (std::size_t k = 1; k < n; k += 4) {
        hub.push_back({"a0", name("e", k)}), hub.push_back({"a0", name("e", k), "z"});
        to_z.push_back({{name("a", k), name("e", k)}, {"z"}});
    }
    shapes.push_back({"one dependency passing per round, a right side gained every round", {hub, to_z}});
    // Small enough for the reference under the sanitizers: these shapes are closed
    // through shared nodes from the start in Form::shared_nodes.
    if (n <= 40) {
        // The same with z->w: rows gain z and w in different rounds, and their nodes, apart
        // at first, become one on the chain's node.
        hub.push_back({"z", "w"});
        to_z.push_back({{"z"}, {"w"}});
        shapes.push_back(
            {"one dependency passing per round, a right side gained every round that leads on", {hub, to_z}});
        // Rows a0,e_k that gain z_k, a column no rule has on its left, in round k, and y_k
        // some rounds later: they keep both beside the node they share. Then, late, a rule
        // that leads those rows far (g and a chain of 40 beyond it): they are closed again
        // from their schemes, and their node holds what they kept beside it.
        Schemes own_late{{"a0", "b"}, full};
        Dependencies to_own = d;
        for (std::size_t k = 1; k < n; k += 3) {
            own_late.push_back({"a0", name("e", k)}), own_late.push_back({"a0", name("e", k), name("z", k)});
            own_late.push_back({"a0", name("e", k), name("y", k)});
            to_own.push_back({{name("a", k), name("e", k)}, {name("z", k)}});
            to_own.push_back({{name("a", (k + n / 3) % n), name("e", k)}, {name("y", k)}});
        }
        shapes.push_back({"one dependency passing per round, columns of their own gained late", {own_late, to_own}});
        own_late.push_back({name("a", n - 2), "e1", "g"});
        own_late.push_back({"g", "g0"});
        to_own.push_back({{name("a", n - 2), "e1"}, {"g"}});
        for (std::size_t k = 0; k < 40; ++k) {
            to_own.push_back({{name("g", k)}, {name("g", k + 1)}});
            own_late.push_back({name("g", k), name("g", k + 1)});
        }
        to_own.push_back({{"g"}, {"g0"}});
        shapes.push_back(
            {"one dependency passing per round, columns of their own gained late, then far", {own_late, to_own}});
    }
    Dependency passes_late{{"p"}, {"q"}};
    for (std::size_t k = 1; k <= n; ++k) passes_late.rhs.push_back(name("a", k));
    Dependencies with_wide = d;
    with_wide.push_back(passes_late);
    shapes.push_back({"one dependency passing per round, a wide right side its rows gain",
                      {{{"a0", "b"}, full, {"p", "x1", "a0"}, {"p", "x2", "q"}}, with_wide}});
    shapes.push_back({"one dependency passing per round, a wide right side other rows gain",
                      {{{"a0", "b"}, full, {"p", "x1"}, {"p", "x2"}, {"q", "y"}}, with_wide}});
    for (std::size_t k = 0; k < n; ++k) {
        full.push_back(name("r", k));
        d.push_back({{name("a", k)}, {name("r", k)}});
        d.push_back({{name("r", k)}, {name("r", (k + 1) % n)}});
    }
    shapes.push_back({"one dependency passing per round, a ring beside", {{{"a0", "b"}, full}, d}});
    return shapes;
}

// A rule with no left side holds in every row, so once it passes it reaches rows closed
// earlier through shared nodes whose rare columns then added nothing: every row closed
// that way, or only those past the rows closed alone in a round (more than 64 rows that
// fail to close alone first).
TEST(Chase, ARuleWithNoLeftSidePassingLateReachesEveryRow) {
    const auto names = [](const char* prefix, std::size_t count) {
        AttributeList out;
        for (std::size_t k = 0; k < count; ++k) out.push_back(prefix + std::to_string(k));
        return out;
    };
    std::vector<Shape> shapes = {
        {"a row that gains nothing, then the rule",
         {{{"A"}, {"B", "C"}, {"B", "D"}}, {{{"B"}, {"C"}}, {{}, {"A", "C", "D"}}}}},
        {"the same, the rule listed first", {{{"B", "D"}, {"B", "C"}, {"A"}}, {{{}, {"A", "C", "D"}}, {{"B"}, {"C"}}}}},
    };
    Schemes s;
    for (const Name& r : names("r", 70)) s.push_back({"k", r});
    AttributeList wide = names("a", 100);
    Dependencies d = {{{"k"}, wide}, {{"B"}, {"C"}}, {{}, {"A", "C", "D"}}};
    wide.insert(wide.begin(), "k");
    s.push_back(wide);
    s.insert(s.end(), {{"B", "C"}, {"B", "D"}, {"A"}});
    shapes.push_back({"past the rows closed alone", {s, d}});
    for (const auto& [label, problem] : shapes) {
        SCOPED_TRACE(label);
        expect_same_as_reference(problem.first, problem.second);
        if (HasFatalFailure()) return;
    }
}

// Shapes built against the engine's own structures (bench/generate.py has them large):
// gaps no two rows fill, repeated rows, rules that never pass beside marks on their
// right side, derived sets shared by many rows, rings, wide right sides, and rules that
// pass one round after another.
std::vector<Shape> attack_shapes(std::size_t n) {
    const auto name = [](const char* prefix, std::size_t k) { return prefix + std::to_string(k); };
    const auto names = [&](const char* prefix, std::size_t count) {
        AttributeList out;
        for (std::size_t k = 0; k < count; ++k) out.push_back(name(prefix, k));
        return out;
    };
    std::vector<Shape> shapes;
    Schemes s;
    Dependencies d;
    for (std::size_t k = 0; k < n; ++k) s.push_back({"k", name("a", k), name("y", k)});
    AttributeList all_a = names("a", n);
    all_a.insert(all_a.begin(), "k");
    s.push_back(all_a);
    d = {{{"k"}, names("a", n)}, {{"k"}, names("y", n)}};
    shapes.push_back({"gaps no two rows fill", {s, d}});
    d.push_back({{"k"}, {"y0", "y1"}});
    shapes.push_back({"gaps two rows fill", {s, d}});
    s.assign(n, {"K", "V"});
    s.push_back({"K", "W"});
    shapes.push_back({"repeated rows", {s, {{{"K"}, {"W"}}}}});
    s.clear(), d = {{{"g"}, {"y"}}};
    for (std::size_t k = 0; k < n; ++k) {
        s.push_back({"g", name("r", k)}), s.push_back({name("u", k)});
        d.push_back({{name("u", k)}, {"y"}});
    }
    s.push_back({"g", "y"});
    shapes.push_back({"rules that never pass", {s, d}});
    s.push_back({"u0", "z"});
    shapes.push_back({"rules that never pass, one that does", {s, d}});
    s.clear(), d.clear();
    for (std::size_t k = 0; k < n; ++k) s.push_back({"k", name("r", k)});
    AttributeList wide = names("a", n / 2 + 1);
    for (const Name& a : wide) d.push_back({{"k"}, {a}});
    wide.push_back("k");
    s.push_back(wide);
    shapes.push_back({"the same derived names in every row", {s, d}});
    s.clear(), d.clear();
    for (std::size_t k = 0; k < n; ++k) {
        s.push_back({name("r", k), name("r", (k + 1) % n)}), s.push_back({name("s", k)});
        d.push_back({{name("r", k)}, {name("r", (k + 1) % n)}});
    }
    shapes.push_back({"a ring beside lone rows", {s, d}});
    s.clear(), d.clear();
    for (std::size_t k = 0; k < n; ++k) s.push_back({name("a", k), name("a", k + 1)});
    for (std::size_t k = 0; k + 1 < n; ++k) d.push_back({{name("a", k + 1)}, {name("a", k + 2)}});
    d.push_back({{"a0"}, names("a", n + 1)});
    shapes.push_back({"a chain under one wide right side", {s, d}});
    s.clear(), d = {{{"f"}, {"y"}}};
    for (std::size_t k = 0; k < n; ++k) {
        s.push_back({"f", name("r", k)}), s.push_back({name("v", k), name("w", k)});
        d.push_back({{"f", name("v", k)}, {name("w", k)}});
    }
    s.push_back({"f", "y"});
    shapes.push_back({"left sides sharing one frequent column", {s, d}});
    s.push_back({"f", "v1"});
    shapes.push_back({"left sides sharing one frequent column, one firing", {s, d}});
    // Beside a chain and a row of all its links, rows a_k,d_k each close to a tail of the
    // chain and hold a column no rule uses; with c in every row, rows a_k,c,d_k gain
    // d_k.. too (a_k,c->d_k).
    AttributeList links = names("a", n + 1);
    s = {links}, d.clear();
    for (std::size_t k = 0; k < n; ++k) {
        s.push_back({name("a", k), name("d", k)});
        d.push_back({{name("a", k)}, {name("a", k + 1)}});
    }
    shapes.push_back({"rows closing to tails of a chain, each with a column alone", {s, d}});
    for (std::size_t k = 0; k < n; ++k) {
        s[k + 1].push_back("c");
        d.push_back({{name("a", k), "c"}, {name("d", k)}});
    }
    shapes.push_back({"rows closing to tails of a chain, with a column they share", {s, d}});
    for (auto& shape : step_shapes(n)) shapes.push_back(std::move(shape));
    // A scheme of each dependency's names, as a 3NF synthesis makes them, over random
    // dependencies: closures wide and different from row to row, so the marks turn dense
    // part way through a round.
    std::mt19937 rng(static_cast<unsigned>(n));
    const auto some = [&] {
        AttributeList out;
        for (auto count = 1 + rng() % 2; count-- > 0;) out.push_back(name("c", rng() % (n / 2 + 2)));
        return out;
    };
    s.clear(), d.clear();
    for (std::size_t k = 0; k < 2 * n; ++k) {
        Dependency dependency{some(), some()};
        s.push_back(dependency.lhs);
        s.back().insert(s.back().end(), dependency.rhs.begin(), dependency.rhs.end());
        d.push_back(std::move(dependency));
    }
    shapes.push_back({"a scheme of each dependency's names", {s, d}});
    // Small closures that each reach one wide one: rows f,u_k whose u_k leads into a ring,
    // beside a row that holds the ring's first column.
    s = {{"g0", "q"}}, d.clear();
    for (std::size_t k = 0; k < n; ++k) {
        s.push_back({name("g", k), name("g", (k + 1) % n)});
        d.push_back({{name("g", k)}, {name("g", (k + 1) % n)}});
        s.push_back({"f", name("u", k)}), s.push_back({name("u", k), name("g", (k * 5) % n)});
        d.push_back({{name("u", k)}, {name("g", (k * 5) % n)}});
    }
    shapes.push_back({"small closures reaching one wide closure", {s, d}});
    return shapes;
}

// The shapes that once made the test slow, small enough for the reference, with their
// lines in several orders.
TEST(Chase, MatchesTheReferenceOnAdversarialShapes) {
    const auto name = [](const char* prefix, std::size_t k) { return prefix + std::to_string(k); };
    std::vector<Shape> shapes;
    for (std::size_t n : {3, 7, 12}) {
        Schemes s;
        Dependencies d;
        for (std::size_t i = 0; i < n; ++i) s.push_back({"key", name("a", i)}), d.push_back({{"key"}, {name("a", i)}});
        s.push_back({"z"});
        shapes.push_back({"star with a lone scheme", {s, d}});
        s.clear(), d.clear();
        for (std::size_t k = 0; k < n; ++k) s.push_back({name("a", k), name("a", k + 1)});
        for (std::size_t k = 0; k + 1 < n; ++k) d.push_back({{name("a", k + 1)}, {name("a", k + 2)}});
        shapes.push_back({"chain", {s, d}});
        s.clear(), d.clear();
        for (std::size_t i = 0; i < n; ++i) s.push_back({"K", name("r", i)}), d.push_back({{"K"}, {"Z"}});
        s.push_back({"K", "Z"});
        shapes.push_back({"copies of one dependency", {s, d}});
        Dependency wide{{"K"}, {}};
        for (std::size_t i = 0; i < n; ++i) wide.rhs.push_back(name("r", i));
        shapes.push_back({"one wide right side", {Schemes(s.begin(), s.end() - 1), {wide}}});
        wide.rhs.resize(2);
        shapes.push_back({"a right side of two", {Schemes(s.begin(), s.end() - 1), {wide}}});
        s.clear(), d.clear();
        for (std::size_t i = 0; i < n; ++i) {
            s.push_back({"P", name("p", i), name("x", i)}), s.push_back({"Q", name("q", i)});
            d.push_back({{"P", "Q"}, {name("x", i)}});
        }
        s.push_back({"P", "Q"});
        shapes.push_back({"left sides frequent apart, rare together", {s, d}});
        s.push_back({"P", "Q", "x0"});
        shapes.push_back({"left sides frequent apart, rare together, one firing", {s, d}});
        for (auto& shape : attack_shapes(n)) shapes.push_back(std::move(shape));
    }
    {
        // Deep enough that closures nest far below their first set, over more than 64
        // columns: membership is asked through whole sets, not walks.
        Schemes s;
        Dependencies d;
        for (std::size_t k = 0; k < 100; ++k) s.push_back({name("a", k), name("a", k + 1)});
        for (std::size_t k = 0; k + 1 < 100; ++k) d.push_back({{name("a", k + 1)}, {name("a", k + 2)}});
        shapes.push_back({"a long chain", {s, d}});
        // Its links in order and the key last: each row closes to a tail of its own, and
        // the rows close through shared nodes out of their order.
        s.erase(s.begin());
        s.push_back({"a0", "a1"});
        shapes.push_back({"a long chain, its key last", {s, d}});
        // Beside a row of 400 columns no rule names, the chain's rules are too few for
        // their rings to be numbered when they are activated; the rows that close
        // through shared nodes are put in order by them all the same.
        Scheme wide;
        for (std::size_t k = 0; k < 400; ++k) wide.push_back(name("w", k));
        s.insert(s.begin() + 50, wide);
        shapes.push_back({"a long chain, its key last, beside a wide row", {s, d}});
        s.erase(s.begin() + 50);
        // Past the budget of closing a row alone and the depth of walks up the nodes.
        for (auto& shape : step_shapes(100)) shapes.push_back(std::move(shape));
        shapes.push_back(attack_shapes(40).back());
    }
    std::mt19937 rng(11);
    for (auto& [label, problem] : shapes) {
        auto& [schemes, dependencies] = problem;
        for (int order = 0; order < 4; ++order) {
            SCOPED_TRACE(label + ", order " + std::to_string(order));
            expect_same_as_reference(schemes, dependencies);
            if (HasFatalFailure()) return;
            if (order == 0) {
                std::reverse(schemes.begin(), schemes.end());
            } else {
                std::shuffle(schemes.begin(), schemes.end(), rng);
                std::shuffle(dependencies.begin(), dependencies.end(), rng);
            }
        }
    }
}

}  // namespace
}  // namespace lossless
