#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "explain/explain.h"
#include "explain/wording.h"
#include "problem/warnings.h"
#include "tableau/full_chase.h"
#include "tableau/tableau.h"
#include "tableau/textbook.h"
#include "tests/reference/names.h"
#include "tests/worked_examples.h"

namespace lossless {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string account_of(const std::string& problem, AccountFormat format = AccountFormat::text) {
    std::ostringstream out;
    write_account(out, parse_problem(problem), format);
    return out.str();
}

// The golden cases, as tests/explain/cases lists them: each NAME.txt problem has its
// account in NAME.expected and its JSON account in NAME.json.
std::vector<std::string> golden_cases() {
    std::istringstream lines(read_file(std::string(LOSSLESS_TEST_DATA) + "/explain/cases"));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && !line.starts_with('#')) names.push_back(line);
    }
    return names;
}

TEST(Explain, AccountsMatchTheirGoldenFiles) {
    const std::vector<std::string> cases = golden_cases();
    ASSERT_FALSE(cases.empty());
    for (const std::string& name : cases) {
        const std::string base = std::string(LOSSLESS_TEST_DATA) + "/explain/" + name;
        const std::string problem = read_file(base + ".txt");
        for (const auto& [format, golden] :
             {std::pair{AccountFormat::text, base + ".expected"}, std::pair{AccountFormat::json, base + ".json"}}) {
            const std::string expected = read_file(golden);
            ASSERT_FALSE(expected.empty()) << golden;
            EXPECT_EQ(account_of(problem, format), expected) << golden;
        }
    }
}

// A golden no case lists is checked by nothing, and a listed case lacking a file is
// checked against nothing: both fail here, named.
TEST(Explain, GoldenFilesAndCasesMatchOneToOne) {
    const std::string folder = std::string(LOSSLESS_TEST_DATA) + "/explain";
    std::set<std::string> listed{"cases"};
    for (const std::string& name : golden_cases()) {
        for (const char* suffix : {".txt", ".expected", ".json"}) {
            EXPECT_TRUE(listed.insert(name + suffix).second) << name << " is listed twice";
            EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/" + name + suffix))
                << "case " << name << " has no " << name + suffix;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        EXPECT_TRUE(listed.contains(file)) << "tests/explain/" << file << " belongs to no case in tests/explain/cases";
    }
}

// Prose wraps at 88 columns at spaces, whatever the sentence: warnings, verdicts, steps
// and headings. Only a word wider than the line may pass the edge, alone on its line.
TEST(Explain, ProseWrapsAtSpacesWithinEightyEightColumns) {
    const std::string wide(120, 'W');
    for (const std::string& problem :
         std::vector<std::string>{std::string("\xef\xbb\xbfStudent,Course\ncourse,Room\xc2\xa0No\n\nStudent->Course->"
                                              "Room\nRoom\nStudent->Phone\n\nx\n"),
                                  "A,B\nB,C\n\nB->C\n", "Alpha Beta,Gamma\nGamma,Delta\n\nGamma->Delta\n",
                                  "A," + wide + "\n" + wide + ",C\n\n" + wide + "->C\nA->" + wide + "\n"}) {
        std::istringstream lines(account_of(problem));
        bool in_table = false;
        for (std::string line; std::getline(lines, line);) {
            // Tables start after a heading ending in ':' and run to a blank line: the
            // tableau's, and the design review's under its "scheme" header.
            if (line.empty()) in_table = false;
            if (line.starts_with("     ") || line.starts_with("    scheme  ") || in_table) {
                in_table = !line.empty();
                continue;
            }
            if (line.find_first_not_of(' ') == std::string::npos) continue;
            const std::size_t width = wording::display_width(line);
            const std::string_view text = std::string_view(line).substr(line.find_first_not_of(' '));
            EXPECT_TRUE(width <= 88 || text.find(' ') == std::string_view::npos) << width << ": " << line;
        }
    }
}

// One table of invisible characters: a name holding one is shown escaped and warned of
// alike, and a name of visible characters gets neither.
TEST(Explain, InvisibleCharactersAreEscapedAndWarnedOfAlike) {
    const struct {
        std::string character;
        bool invisible;
    } cases[] = {
        {"\xc2\xa0", true},       // no-break space
        {"\xc2\xad", true},       // soft hyphen
        {"\xe2\x80\x8b", true},   // zero-width space
        {"\xe2\x80\x8e", true},   // left-to-right mark
        {"\xe2\x80\xae", true},   // right-to-left override
        {"\xe2\x81\xa0", true},   // word joiner
        {"\xe2\x81\xa4", true},   // invisible plus
        {"\xe3\x80\x80", true},   // ideographic space
        {"\xef\xbb\xbf", true},   // zero-width no-break space, inside a name
        {"\xc3\xa9", false},      // e with acute
        {"\xe2\x82\xac", false},  // euro sign
        {"\xe2\x80\x90", false},  // hyphen
        {"\xe2\x80\xb0", false},  // per mille sign
    };
    for (const auto& c : cases) {
        const std::string name = "A" + c.character + "B";
        const Problem problem = parse_problem("X," + name + "\n\nX->" + name + "\n");
        const std::vector<Warning> warnings = find_warnings(problem);
        const bool warned = std::any_of(warnings.begin(), warnings.end(),
                                        [](const Warning& w) { return w.kind == Warning::Kind::unusual_space; });
        EXPECT_EQ(warned, c.invisible) << wording::display_name(name);
        EXPECT_EQ(wording::display_name(name) != name, c.invisible) << wording::display_name(name);
    }
}

TEST(Explain, DisplayNameEscapesWhatIsNotPrintableUtf8) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"Name", "Name"},
        {"", "\"\""},
        {"x y", "x y"},
        {"T\xc3\xa1n\xc3\xa1r", "T\xc3\xa1n\xc3\xa1r"},  // valid UTF-8 stays
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"N\xe9v", "N\\xe9v"},  // a lone Latin-1 byte
        {"a\\b", "a\\x5cb"},
        {"\t\r\x7f", "\\x09\\x0d\\x7f"},
        {"\xc2\x85", "\\xc2\\x85"},           // a C1 control
        {"\xc0\xaf", "\\xc0\\xaf"},           // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xe2\x82", "\\xe2\\x82"},           // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(wording::display_name(c.name), c.shown) << c.shown;
}

// A+ step by step as by hand: A->B,C first, then B->D, and only then C,D->E; a list
// naming a name the problem lacks gets no closure.
TEST(Explain, TextShowsTheClosuresAskedFor) {
    const Problem problem = parse_problem(read_file(std::string(LOSSLESS_TEST_DATA) + "/explain/silberschatz.txt"));
    const std::vector<std::vector<std::string>> closures = {{"A"}, {"B", "X"}};
    std::ostringstream out;
    write_account(out, problem, AccountFormat::text, Detail::by_size, closures);
    EXPECT_NE(out.str().find("  Closures asked for (each step: the first dependency as written that adds a name):\n"
                             "    closure of A: A,B,C,D,E\n"
                             "      dependency 1, A->B,C, adds B,C\n"
                             "      dependency 3, B->D, adds D\n"
                             "      dependency 2, C,D->E, adds E\n"
                             "    closure of B,X: not taken, as the problem has no name X\n"),
              std::string::npos)
        << out.str();
}

// Twenty pairs of names that determine each other: 2^20 keys, too many for the budget.
// The text says so, and claims no normal form.
TEST(Explain, TextSaysWhereTheReviewWasCutShort) {
    std::string schemes, dependencies;
    for (int i = 0; i < 20; ++i) {
        const std::string a = "A" + std::to_string(i), b = "B" + std::to_string(i);
        schemes += (i ? "," : "") + a + "," + b;
        dependencies += a + "->" + b + "\n" + b + "->" + a + "\n";
    }
    const std::string text = account_of(schemes + "\n\n" + dependencies);
    for (const char* said :
         {"    whole relation  ?  ", "    row 1           ?  ",
          "    whole relation: cut short, as its work budget ran out; ",
          "    row 1: cut short, as its work budget ran out; ", "none found, but not decided for every scheme"}) {
        EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    }
    EXPECT_EQ(text.find("is not in"), std::string::npos) << text;
}

// Sentences that once said less, or other, than what happened.
TEST(Explain, SentencesSayWhatHappened) {
    struct Case {
        const char* problem;
        const char* said;
        const char* not_said;
    };
    const Case cases[] = {
        // A name on both sides: the trivial part goes, the rest stays.
        {"A,B,C\n\nA,B->A,C\n", "becomes A,B->C: a name on both sides is dropped", nullptr},
        // Identical schemes are the same scheme, not one within the other.
        {"A,B\nB,A\nB,C\n\nA->B\n", "row 2 (B,A) is the same as row 1 (A,B)", "lies within"},
        {"A,B\nA\nB,C\n\nA->B\n", "row 2 (A) lies within row 1 (A,B)", "is the same as"},
        // A 2NF violation names the key its left side is part of.
        {"S,C,G,N\n\nS,C->G\nS->N\n", "depends on part of the key C,S.", nullptr},
        // Each scheme's own dependencies, where the normal forms stand on them.
        {"A,B,C\nA,C\n\nA->B\nB->C\n", "row 2 (A,C): A->C", nullptr},
        {"A,B\nC\n\nA->B\n", "row 2 (C): none", nullptr},
        // Every violation decided: none, and nothing more to say.
        {"A,B\n\nA->B\n", "Violations (per scheme below BCNF", "not decided"},
    };
    for (const Case& c : cases) {
        const std::string text = account_of(c.problem);
        EXPECT_NE(text.find(c.said), std::string::npos) << c.problem << "\n" << text;
        if (c.not_said) {
            EXPECT_EQ(text.find(c.not_said), std::string::npos) << c.problem << "\n" << text;
        }
    }
    EXPECT_EQ(wording::more(1, "row", "rows"), "and 1 more row (--json lists every one)");
    EXPECT_EQ(wording::more(2, "row", "rows"), "and 2 more rows (--json lists every one)");
}

// Schemes the review never reached are only counted; both accounts still show each one
// as cut short, exactly as they showed a review kept for it.
TEST(Explain, SchemesNotReviewedAreShownAsCutShort) {
    const Problem problem = parse_problem("A,B\nB,C\nC,D\nD,E\n\nA->B\nB->C\n");
    const Account reviewed = compute_account(problem);
    ASSERT_EQ(reviewed.design.schemes.size(), 4u);
    Account kept = reviewed, counted = reviewed;
    for (Account* account : {&kept, &counted}) account->design.schemes.resize(1);
    kept.design.schemes.resize(4, kept.design.scheme(4));
    counted.design.schemes_not_reviewed = 3;
    ASSERT_EQ(kept.design.schemes[3].cut_short, CutShort::review);
    for (const auto writer : {&write_text, &write_json}) {
        std::ostringstream from_kept, from_counted;
        writer(from_kept, problem, kept);
        writer(from_counted, problem, counted);
        EXPECT_EQ(from_kept.str(), from_counted.str());
        EXPECT_NE(from_counted.str().find(wording::review_cut_short_reason(CutShort::review)), std::string::npos)
            << from_counted.str();
    }
}

// A tableau too large to diagnose has its marking verdict from the test on the columns
// dependencies name, repeated rows dropped: the row it names is still the problem's own,
// and full. Rows k,u_k list one unnamed column each; only the row listing them all can
// be full, and it comes again later.
TEST(Explain, LargeAccountsNameTheFullRowInTheProblemsNumbering) {
    std::string unnamed, rows;
    for (int k = 0; k < 100; ++k) {
        const std::string u = "u" + std::to_string(k);
        unnamed += "," + u;
        rows += "K," + u + "\n";
    }
    const struct {
        std::string text;
        std::optional<std::size_t> full_row;
    } cases[] = {
        {rows + "K" + unnamed + "\nK,V\nK" + unnamed + "\n\nK->V\n", 100},
        {"K,V\n" + rows + rows + "K" + unnamed + "\n\nK->V\n", 201},
        {rows + "K" + unnamed + "\nK,W\n\nK->V\n", std::nullopt},  // V in no scheme
        {rows + "K,V\n\nK->V\n", std::nullopt},                    // no row lists every u
    };
    for (const auto& c : cases) {
        const Problem problem = parse_problem(c.text);
        const Account account = compute_account(problem);
        ASSERT_FALSE(account.detailed);
        EXPECT_EQ(account.marking.full_row, c.full_row) << c.text;
        Tableau whole = marking_test(column_form(problem), Until::no_change);
        if (c.full_row) {
            EXPECT_EQ(marked_columns(whole, static_cast<std::uint32_t>(*c.full_row)).size(), whole.columns) << c.text;
        }
        EXPECT_EQ(has_full_row(whole), c.full_row.has_value()) << c.text;
    }
}

TEST(FullChase, FindsLosslessWhereTheMarkingTestStops) {
    // Where the full chase equates unmarked cells, or acts with a right side unmarked in
    // both rows, it finds these lossless; it agrees on all the other worked examples.
    const std::set<std::string> differ = {"A->B,C,D never passes the right test", "A->B,D blocks B,C->D",
                                          "never equates two unmarked cells", "five schemes, nothing marked"};
    for (const WorkedExample& c : worked_examples()) {
        const auto chased = full_chase(c.schemes, universe_of(c.schemes), c.dependencies);
        EXPECT_EQ(first_distinguished_row(chased).has_value(), c.lossless || differ.count(c.name) == 1) << c.name;
    }
}

TEST(FullChase, StopsWhenItsWorkBudgetRunsOut) {
    const Schemes schemes = {{"A", "B"}, {"A", "C"}, {"B", "C", "D"}};
    const Dependencies dependencies = {{{"A"}, {"D"}}, {{"D"}, {"B"}}};
    const auto finished = full_chase(schemes, universe_of(schemes), dependencies);
    EXPECT_FALSE(is_cut_short(finished.cut_short));
    for (const std::uint64_t budget : {0, 1, 2, 3}) {
        const auto cut = full_chase(schemes, universe_of(schemes), dependencies, budget);
        EXPECT_TRUE(is_cut_short(cut.cut_short)) << budget;
    }
}

TEST(FullChase, MergesSymbolsTheTextbookWay) {
    // A->D equates the own symbols of rows 1 and 2 in column D (the lower row's stays),
    // D->B then lets those rows agree, and a spreads from there.
    const Schemes schemes = {{"A", "B"}, {"A", "C"}, {"B", "C", "D"}};
    const auto chased = full_chase(schemes, universe_of(schemes), {{{"A"}, {"D"}}, {{"D"}, {"B"}}});
    const std::optional<std::size_t> a;
    const std::vector<std::vector<std::optional<std::size_t>>> expected = {{a, a, 0, 0}, {a, a, a, 0}, {2, a, a, a}};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(symbol_row(chased, r, c), expected[r][c]) << r << "," << c;
    }
}

// X+ under the dependencies whose names all stand in the universe.
std::set<Name> closure(std::set<Name> names, const Universe& universe, const Dependencies& dependencies) {
    const auto known = [&](const AttributeList& side) {
        return std::all_of(side.begin(), side.end(),
                           [&](const Name& n) { return std::binary_search(universe.begin(), universe.end(), n); });
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (const Dependency& d : dependencies) {
            if (!known(d.lhs) || !known(d.rhs)) continue;
            if (!std::all_of(d.lhs.begin(), d.lhs.end(), [&](const Name& n) { return names.count(n); })) continue;
            for (const Name& n : d.rhs) grew |= names.insert(n).second;
        }
    }
    return names;
}

// The full chase by hand: rename symbols in a matrix until no dependency changes one.
std::vector<std::vector<std::size_t>> chase_by_hand(const Schemes& schemes, const Universe& universe,
                                                    const Dependencies& dependencies) {
    const std::size_t rows = schemes.size();
    std::vector<std::vector<std::size_t>> cell(rows, std::vector<std::size_t>(universe.size()));
    const auto column = [&](const Name& n) {
        return static_cast<std::size_t>(std::lower_bound(universe.begin(), universe.end(), n) - universe.begin());
    };
    const auto known = [&](const AttributeList& side) {
        return std::all_of(side.begin(), side.end(),
                           [&](const Name& n) { return std::binary_search(universe.begin(), universe.end(), n); });
    };
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < universe.size(); ++c) cell[r][c] = r;
        for (const Name& n : schemes[r]) cell[r][column(n)] = rows;
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (const Dependency& d : dependencies) {
            if (!known(d.lhs) || !known(d.rhs)) continue;
            for (std::size_t i = 0; i < rows; ++i) {
                for (std::size_t j = i + 1; j < rows; ++j) {
                    if (!std::all_of(d.lhs.begin(), d.lhs.end(),
                                     [&](const Name& x) { return cell[i][column(x)] == cell[j][column(x)]; })) {
                        continue;
                    }
                    for (const Name& y : d.rhs) {
                        const std::size_t c = column(y);
                        const std::size_t a = cell[i][c], b = cell[j][c];
                        if (a == b) continue;
                        const std::size_t kept = (a == rows || b == rows) ? rows : std::min(a, b);
                        for (auto& row : cell) {
                            if (row[c] == a || row[c] == b) row[c] = kept;
                        }
                        changed = true;
                    }
                }
            }
        }
    }
    return cell;
}

TEST(FullChase, MatchesAChaseByHandTheMarkingTestAndTheTwoSchemeCriterion) {
    RandomNames random{std::mt19937(4), {"A", "B", "C", "D", "E", "", "Z"}};
    int differ = 0;
    for (int round = 0; round < 20000; ++round) {
        // Mostly four names; now and then the empty name and one no scheme lists.
        const int names = round % 4 == 0 ? 7 : 4;
        const Schemes schemes = random.schemes(round % 2 == 0 ? 2 : random.below(6), 3, std::min(names, 6));
        const Dependencies dependencies = random.dependencies(random.below(6), 2, 2, names);
        const Universe universe = universe_of(schemes);
        const auto chased = full_chase(schemes, universe, dependencies);
        const bool full = first_distinguished_row(chased).has_value();
        const auto by_hand = chase_by_hand(schemes, universe, dependencies);
        const textbook::Chase steps = textbook::run(column_form(schemes, universe, dependencies), 1'000'000);
        ASSERT_FALSE(is_cut_short(steps.cut_short));
        for (std::size_t r = 0; r < schemes.size(); ++r) {
            for (std::size_t c = 0; c < universe.size(); ++c) {
                ASSERT_EQ(symbol_row(chased, r, c).value_or(schemes.size()), by_hand[r][c])
                    << "round " << round << ", cell " << r << "," << c;
                const textbook::Symbol symbol = steps.symbols[r][c];
                ASSERT_EQ(symbol == textbook::distinguished ? schemes.size() : symbol, by_hand[r][c])
                    << "step by step, round " << round << ", cell " << r << "," << c;
            }
        }
        const bool marking = is_lossless(schemes, universe, dependencies);
        ASSERT_TRUE(!marking || full) << "round " << round;
        differ += marking != full;
        if (schemes.size() == 2) {
            const std::set<Name> r1(schemes[0].begin(), schemes[0].end());
            const std::set<Name> r2(schemes[1].begin(), schemes[1].end());
            std::set<Name> common;
            std::set_intersection(r1.begin(), r1.end(), r2.begin(), r2.end(), std::inserter(common, common.end()));
            const std::set<Name> reach = closure(common, universe, dependencies);
            const bool classic = std::includes(reach.begin(), reach.end(), r1.begin(), r1.end()) ||
                                 std::includes(reach.begin(), reach.end(), r2.begin(), r2.end());
            ASSERT_EQ(full, classic) << "round " << round;
        }
    }
    EXPECT_GT(differ, 0) << "the random problems should include some where the two tests differ";
}

// Ullman's example: R(A,B,C,D,E) as AD, AB, BE, CDE, AE with A->C, B->C, C->D, DE->C
// and CE->A, chased by hand in this order, pair of rows by pair of rows. Symbols: a is
// the distinguished one, bK row K's own (rows and K from 0 here).
TEST(FullChase, StepByStepFollowsTheTextbookExample) {
    const Schemes schemes = {{"A", "D"}, {"A", "B"}, {"B", "E"}, {"C", "D", "E"}, {"A", "E"}};
    const Dependencies dependencies = {
        {{"A"}, {"C"}}, {{"B"}, {"C"}}, {{"C"}, {"D"}}, {{"D", "E"}, {"C"}}, {{"C", "E"}, {"A"}}};
    const textbook::Chase chase = textbook::run(column_form(schemes, universe_of(schemes), dependencies), 1'000'000);
    constexpr textbook::Symbol a = textbook::distinguished;
    enum : std::uint32_t { A, B, C, D, E };
    struct Expected {
        std::size_t pass, dependency, row_i, row_j;
        std::vector<std::pair<std::uint32_t, textbook::Symbol>> agreed;
        std::vector<std::tuple<std::uint32_t, textbook::Symbol, textbook::Symbol>> changes;  // column, from, to
    };
    const std::vector<Expected> expected = {
        {1, 0, 0, 1, {{A, a}}, {{C, 1, 0}}},          // A->C: b1 := b0 in C
        {1, 0, 0, 4, {{A, a}}, {{C, 4, 0}}},          // A->C: b4 := b0
        {1, 1, 1, 2, {{B, a}}, {{C, 2, 0}}},          // B->C: b2 := b0
        {1, 2, 0, 1, {{C, 0}}, {{D, 1, a}}},          // C->D: b1 := a in D
        {1, 2, 0, 2, {{C, 0}}, {{D, 2, a}}},          // b2 := a
        {1, 2, 0, 4, {{C, 0}}, {{D, 4, a}}},          // b4 := a
        {1, 3, 2, 3, {{D, a}, {E, a}}, {{C, 0, a}}},  // DE->C: b0 := a in C, in every row
        {1, 4, 2, 3, {{C, a}, {E, a}}, {{A, 3, 2}}},  // CE->A: b3 := b2 in A
        {1, 4, 2, 4, {{C, a}, {E, a}}, {{A, 2, a}}},  // b2 := a: row 2 is all a
    };
    ASSERT_FALSE(is_cut_short(chase.cut_short));
    ASSERT_EQ(chase.steps.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const textbook::Step& step = chase.steps[k];
        const Expected& want = expected[k];
        EXPECT_EQ((std::tuple{step.pass, step.dependency, step.row_i, step.row_j}),
                  (std::tuple{want.pass, want.dependency, want.row_i, want.row_j}))
            << "step " << k;
        EXPECT_EQ(step.agreed, want.agreed) << "step " << k;
        ASSERT_EQ(step.changes.size(), want.changes.size()) << "step " << k;
        for (std::size_t c = 0; c < step.changes.size(); ++c) {
            EXPECT_EQ((std::tuple{step.changes[c].column, step.changes[c].from, step.changes[c].to}), want.changes[c])
                << "step " << k;
        }
    }
    EXPECT_EQ(chase.symbols[2], std::vector<textbook::Symbol>(5, a));
}

TEST(FullChase, ChasesALongChainWithDependenciesReversed) {
    // A chain of 2000 schemes, dependencies in reverse: row k ends up distinguished from
    // column k on, some two million merges.
    Schemes schemes;
    Dependencies dependencies;
    for (int k = 0; k < 2000; ++k) schemes.push_back({"a" + std::to_string(k), "a" + std::to_string(k + 1)});
    for (int k = 1999; k >= 1; --k) dependencies.push_back({{"a" + std::to_string(k)}, {"a" + std::to_string(k + 1)}});
    Universe universe = universe_of(schemes);
    const auto chased = full_chase(schemes, universe, dependencies);
    EXPECT_EQ(first_distinguished_row(chased), std::optional<std::size_t>(0));
}

std::string problem_text(const Schemes& schemes, const Dependencies& dependencies) {
    const auto joined = [](const AttributeList& names) {
        std::string out;
        for (const Name& name : names) out += (out.empty() ? "" : ",") + name;
        return out;
    };
    std::string text;
    for (const Scheme& s : schemes) text += joined(s) + "\n";
    text += "\n";
    for (const Dependency& d : dependencies) text += joined(d.lhs) + "->" + joined(d.rhs) + "\n";
    return text;
}

// Where only the full chase finds a decomposition lossless, the account names the first
// step the marking test cannot take, and says whether single-name right sides would
// make the marking test agree.
TEST(Explain, WhereTheVerdictsDifferTheFirstStepAndTheSplitAreNamed) {
    const struct {
        const char* text;
        std::optional<std::size_t> step;  // from 1
        bool split_agrees;
    } cases[] = {
        {"A,B\nA,C\nB,C,D\n\nA->D\nB,C->A\nD->B\n", 1, false},
        {"A,B\nA,C\nA,D\n\nA->B,C,D\n", 1, true},
        {"B,C,E\nB,E\nB,D,F\nA,F\nC,D,F\n\nF->D,A\nB,C->F\nB,D->E\nD->B,E\nE->F\nC,B->A,E\n", 3, true},
    };
    for (const auto& c : cases) {
        const Account account = compute_account(parse_problem(c.text));
        ASSERT_FALSE(account.marking.lossless()) << c.text;
        ASSERT_EQ(account.full.lossless(), true) << c.text;
        ASSERT_TRUE(account.diagnosis.divergence) << c.text;
        const Divergence& d = *account.diagnosis.divergence;
        EXPECT_EQ(d.step ? std::optional(*d.step + 1) : std::nullopt, c.step) << c.text;
        EXPECT_EQ(d.split_agrees, c.split_agrees) << c.text;
    }
    // Against the marking test on the problem written with split right sides, and the
    // named step against the steps as listed.
    RandomNames random{std::mt19937(8), {"A", "B", "C", "D", "E"}};
    int seen = 0;
    for (int round = 0; round < 12000; ++round) {
        const Schemes schemes = random.schemes(3 + random.below(3), 3, 5);
        const Dependencies dependencies = random.dependencies(3 + random.below(4), 2, 3, 5);
        const Account account = compute_account(parse_problem(problem_text(schemes, dependencies)));
        const bool differ = !account.marking.lossless() && account.full.lossless() == true;
        ASSERT_EQ(account.diagnosis.divergence.has_value(), differ) << problem_text(schemes, dependencies);
        if (!differ) continue;
        ++seen;
        Dependencies split;
        for (const Dependency& d : dependencies) {
            for (const Name& y : d.rhs) split.push_back({d.lhs, {y}});
        }
        const Divergence& d = *account.diagnosis.divergence;
        EXPECT_EQ(d.split_agrees, is_lossless(schemes, universe_of(schemes), split))
            << problem_text(schemes, dependencies);
        // The marking test runs to no full row, so some step must leave it behind.
        ASSERT_TRUE(d.step.has_value()) << problem_text(schemes, dependencies);
        for (std::size_t k = 0; k < *d.step; ++k) {
            for (const textbook::Change& change : account.full.steps[k].changes)
                ASSERT_EQ(change.to, textbook::distinguished) << problem_text(schemes, dependencies);
        }
    }
    EXPECT_GT(seen, 20);
}

// Dependencies that name names no scheme lists leave both tests as they are; the account
// reads them as a textbook would, with the full chase under every dependency they imply
// among the schemes' names (checked against closures of every set of those names), or
// as case typos, for which it proposes no repair.
TEST(Explain, NamesInNoSchemeAreReadAsATextbookWould) {
    const struct {
        const char* text;
        std::size_t implied;
        std::optional<bool> full;
        std::size_t twins;
        bool repair;
    } cases[] = {
        {"A,B\nB,C\n\nB->X\nX->C\n", 1, true, 0, true},
        {"A,B\nB,C\n\nb->c\n", 0, false, 2, false},
        {"A,B\nB,C\n\nB->Z\n", 0, false, 0, true},
        {"A,B\nB,C\nC,D\n\nB->X\nX->C\nC->Y\nY->D\n", 2, true, 0, true},
    };
    for (const auto& c : cases) {
        const Account account = compute_account(parse_problem(c.text));
        ASSERT_TRUE(account.diagnosis.outside) << c.text;
        const OutsideReading& reading = *account.diagnosis.outside;
        EXPECT_EQ(reading.implied.size(), c.implied) << c.text;
        EXPECT_EQ(reading.full_lossless, c.full) << c.text;
        EXPECT_EQ(reading.case_twins.size(), c.twins) << c.text;
        EXPECT_EQ(account.diagnosis.repair.has_value(), c.repair) << c.text;
    }
    RandomNames random{std::mt19937(9), {"A", "B", "C", "D", "X", "Y"}};
    int seen = 0;
    for (int round = 0; round < 3000; ++round) {
        const Schemes schemes = random.schemes(2 + random.below(3), 3, 4);
        const Dependencies dependencies = random.dependencies(2 + random.below(4), 2, 2, 6);
        const std::string text = problem_text(schemes, dependencies);
        const Account account = compute_account(parse_problem(text));
        if (!account.diagnosis.outside || !account.diagnosis.outside->full_lossless) continue;
        ++seen;
        const Universe universe = universe_of(schemes);
        const Universe every = random.pool;  // sorted: A, B, C, D, X, Y
        Dependencies implied;
        for (unsigned mask = 0; mask < (1U << universe.size()); ++mask) {
            std::set<Name> from;
            for (std::size_t k = 0; k < universe.size(); ++k) {
                if ((mask >> k) & 1U) from.insert(universe[k]);
            }
            Dependency d{{from.begin(), from.end()}, {}};
            for (const Name& n : closure(from, every, dependencies)) {
                if (std::binary_search(universe.begin(), universe.end(), n)) d.rhs.push_back(n);
            }
            if (!d.lhs.empty() && !d.rhs.empty()) implied.push_back(d);
        }
        const bool textbook = first_distinguished_row(full_chase(schemes, universe, implied)).has_value();
        EXPECT_EQ(*account.diagnosis.outside->full_lossless, textbook) << text;
    }
    EXPECT_GT(seen, 100);
}

// The account grows with the problem, never with its square: a problem four times as
// large has an account at most about four times as long, text or JSON. Each family makes
// items that could quote one wide part of the problem again and again.
TEST(Explain, AccountGrowsInProportionToTheProblem) {
    const std::vector<std::pair<const char*, std::string (*)(int)>> families = {
        {"schemes within one wide scheme",
         [](int n) {
             std::string wide, narrow, dependencies;
             for (int k = 0; k < n; ++k) {
                 const std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k);
                 wide += (k ? "," : "") + a + "," + b;
                 narrow += a + "," + b + "\n";
                 dependencies += a + "->" + b + "\n";
             }
             return wide + "\n" + narrow + "c\n\n" + dependencies;
         }},
        {"rows that gain one wide right side",
         [](int n) {
             std::string schemes, wide;
             for (int k = 0; k < n; ++k) {
                 schemes += "k,r" + std::to_string(k) + "\n";
                 wide += (k ? "," : "") + std::string("a") + std::to_string(k);
             }
             return schemes + "k," + wide + "\n\nk->" + wide + "\n";
         }},
        {"dependencies that are not preserved",
         [](int n) {
             std::string schemes, dependencies;
             for (int k = 0; k < n; ++k) {
                 const std::string a = "a" + std::to_string(k), b = "b" + std::to_string(k);
                 schemes += a + "\n" + b + "\n";
                 dependencies += a + "->" + b + "\n";
             }
             return schemes + "\n" + dependencies;
         }},
    };
    for (const auto& [family, problem] : families) {
        for (const AccountFormat format : {AccountFormat::text, AccountFormat::json}) {
            const std::string small = problem(300), large = problem(1200);
            const double growth = static_cast<double>(account_of(large, format).size()) /
                                  static_cast<double>(account_of(small, format).size());
            const double input_growth = static_cast<double>(large.size()) / static_cast<double>(small.size());
            EXPECT_LT(growth, 1.5 * input_growth) << family << (format == AccountFormat::json ? " (JSON)" : "");
        }
    }
}

}  // namespace
}  // namespace lossless
