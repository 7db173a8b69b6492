#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "tableau/closure.h"
#include "tableau/dependencies.h"
#include "tableau/full_chase.h"
#include "tableau/textbook.h"

namespace lossless {
namespace {

using ColumnSet = std::set<std::uint32_t>;

// A random problem on `columns` columns, built on the column form directly so that it
// can hold what the reader never makes: empty left sides, and right sides inside the
// left. Dependencies repeat now and then.
ColumnForm random_form(std::mt19937& rng, std::uint32_t columns, std::size_t rows, std::size_t dependencies) {
    const auto some = [&](std::size_t least, std::size_t most) {
        ColumnSet set;
        const std::size_t size = least + rng() % (most - least + 1);
        while (set.size() < std::min<std::size_t>(size, columns)) set.insert(rng() % columns);
        return set;
    };
    ColumnForm form;
    form.columns = columns;
    ColumnSet all;
    for (std::size_t r = 0; r < rows; ++r) {
        const ColumnSet scheme = r + 1 == rows ? ColumnSet{} : some(1, 4);
        all.insert(scheme.begin(), scheme.end());
        for (std::uint32_t c : scheme) form.rows.add(c);
        form.rows.end_list();
    }
    for (std::uint32_t c = 0; c < columns; ++c) {  // the last row takes the names no other holds
        if (!all.count(c)) form.rows.add(c);
    }
    form.rows.end_list();
    for (std::size_t k = 0; k < dependencies; ++k) {
        const bool repeat = k > 0 && rng() % 5 == 0;
        const std::size_t from = repeat ? rng() % k : 0;
        const ColumnSet lhs =
            repeat ? ColumnSet(form.lhs[from].begin(), form.lhs[from].end()) : some(rng() % 8 == 0 ? 0 : 1, 2);
        const ColumnSet rhs = repeat ? ColumnSet(form.rhs[from].begin(), form.rhs[from].end()) : some(1, 3);
        for (std::uint32_t c : lhs) form.lhs.add(c);
        form.lhs.end_list();
        for (std::uint32_t c : rhs) form.rhs.add(c);
        form.rhs.end_list();
        form.dependency.push_back(k);
    }
    return form;
}

std::string describe(const ColumnForm& form) {
    std::ostringstream out;
    for (std::size_t r = 0; r < form.rows.size(); ++r) {
        for (std::uint32_t c : form.rows[r]) out << c << ' ';
        out << "| ";
    }
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        for (std::uint32_t c : form.lhs[k]) out << c << ' ';
        out << "-> ";
        for (std::uint32_t c : form.rhs[k]) out << c << ' ';
        out << "; ";
    }
    return out.str();
}

ColumnSet closure(ColumnSet set, const ColumnForm& form) {
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t k = 0; k < form.lhs.size(); ++k) {
            const auto lhs = form.lhs[k];
            if (!std::all_of(lhs.begin(), lhs.end(), [&](std::uint32_t c) { return set.count(c) != 0; })) continue;
            for (std::uint32_t y : form.rhs[k]) grew |= set.insert(y).second;
        }
    }
    return set;
}

// Where each row ends distinguished, by another road than symbols: two rows that are
// both distinguished on Z agree on all of Z+, so each takes the other's distinguished
// cells there, until no row grows.
std::vector<ColumnSet> distinguished_by_closures(const ColumnForm& form) {
    std::vector<ColumnSet> a;
    for (std::size_t r = 0; r < form.rows.size(); ++r) a.emplace_back(form.rows[r].begin(), form.rows[r].end());
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            for (std::size_t j = 0; j < a.size(); ++j) {
                ColumnSet both;
                std::set_intersection(a[i].begin(), a[i].end(), a[j].begin(), a[j].end(),
                                      std::inserter(both, both.end()));
                for (std::uint32_t c : closure(both, form)) {
                    if (a[j].count(c)) grew |= a[i].insert(c).second;
                }
            }
        }
    }
    return a;
}

TEST(FullChase, MatchesTheHandRunChaseAndTheClosuresOnRandomProblems) {
    std::mt19937 rng(22);
    int lossless = 0;
    for (int round = 0; round < 4000; ++round) {
        const auto columns = static_cast<std::uint32_t>(2 + rng() % 7);
        const ColumnForm form = random_form(rng, columns, 1 + rng() % 9, rng() % 9);
        const FullChase fast = full_chase(form);
        const FullChaseVerdict verdict = full_chase_verdict(form);
        const textbook::Chase hand = textbook::run(form, 100'000'000);
        const std::vector<ColumnSet> distinguished = distinguished_by_closures(form);
        ASSERT_FALSE(is_cut_short(fast.cut_short) || is_cut_short(verdict.cut_short) || is_cut_short(hand.cut_short))
            << describe(form);
        std::optional<std::size_t> full_row;
        for (std::size_t r = 0; r < form.rows.size(); ++r) {
            for (std::uint32_t c = 0; c < columns; ++c) {
                const textbook::Symbol symbol = hand.symbols[r][c];
                const std::optional<std::size_t> expected;
                ASSERT_EQ(symbol_row(fast, r, c),
                          symbol == textbook::distinguished ? expected : std::optional<std::size_t>(symbol))
                    << "cell " << r << "," << c << " of " << describe(form);
                ASSERT_EQ(symbol == textbook::distinguished, distinguished[r].count(c) == 1)
                    << "cell " << r << "," << c << " of " << describe(form);
            }
            if (!full_row && distinguished[r].size() == columns) full_row = r;
        }
        ASSERT_EQ(first_distinguished_row(fast), full_row) << describe(form);
        ASSERT_EQ(verdict.full_row, full_row) << describe(form);
        // Told of any full row (as the marking test tells of its own), the verdict still
        // names the first; with too little budget to find it, a full row all the same.
        for (std::size_t r = 0; r < form.rows.size(); ++r) {
            if (distinguished[r].size() != columns) continue;
            ASSERT_EQ(full_chase_verdict(form, full_chase_work_budget, r).full_row, full_row) << r << describe(form);
            const FullChaseVerdict starved = full_chase_verdict(form, 5, r);
            ASSERT_FALSE(is_cut_short(starved.cut_short)) << r << describe(form);
            ASSERT_TRUE(starved.full_row == full_row || starved.full_row == r) << r << describe(form);
        }
        lossless += full_row.has_value();
    }
    EXPECT_GT(lossless, 400);
    EXPECT_LT(lossless, 3600);
}

TEST(FullChase, RepeatedAndTrivialDependenciesCostNothing) {
    // 100,000 copies of one dependency and of a trivial one chase as fast as one copy.
    ColumnForm form;
    form.columns = 3;
    for (std::uint32_t c : {0, 1}) form.rows.add(c);
    form.rows.end_list();
    for (std::uint32_t c : {0, 2}) form.rows.add(c);
    form.rows.end_list();
    for (std::size_t k = 0; k < 200'000; ++k) {
        form.lhs.add(0);
        form.lhs.end_list();
        form.rhs.add(k % 2 == 0 ? 0 : 1);
        form.rhs.end_list();
        form.dependency.push_back(k);
    }
    const MergedDependencies merged = merge_dependencies(form);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(std::vector<std::uint32_t>(merged.rhs[0].begin(), merged.rhs[0].end()), std::vector<std::uint32_t>{1});
    const FullChase chased = full_chase(form, 1000);
    EXPECT_FALSE(is_cut_short(chased.cut_short));
    EXPECT_EQ(first_distinguished_row(chased), std::optional<std::size_t>(1));
}

TEST(FullChase, TheVerdictStopsOnceTheFirstRowThatCanFillDoes) {
    // Rows 0 and 1 hold A, and row 1 all of 1..n; 300 more rows hold A alone. A->1..n
    // fills every row, 90,000 cells, but row 0 is full after its merge with row 1.
    constexpr std::uint32_t n = 300;
    ColumnForm form;
    form.columns = n + 1;
    form.rows.add(0);
    form.rows.end_list();
    for (std::uint32_t c = 0; c <= n; ++c) form.rows.add(c);
    form.rows.end_list();
    for (std::uint32_t r = 0; r < 300; ++r) {
        form.rows.add(0);
        form.rows.end_list();
    }
    form.lhs.add(0);
    form.lhs.end_list();
    for (std::uint32_t c = 1; c <= n; ++c) form.rhs.add(c);
    form.rhs.end_list();
    form.dependency.push_back(0);
    EXPECT_TRUE(is_cut_short(full_chase(form, 100'000).cut_short));
    const FullChaseVerdict verdict = full_chase_verdict(form, 100'000);
    EXPECT_FALSE(is_cut_short(verdict.cut_short));
    EXPECT_EQ(verdict.full_row, std::optional<std::size_t>(0));
}

TEST(ClosureEngine, ADependencyWithAnEmptyLeftSideActsInEveryClosure) {
    // {} -> 1 holds in every row, so it reaches every closure, the empty one too; 1 -> 2
    // then follows.
    ColumnForm form;
    form.columns = 4;
    form.lhs.end_list();
    form.rhs.add(1);
    form.rhs.end_list();
    form.lhs.add(1);
    form.lhs.end_list();
    form.rhs.add(2);
    form.rhs.end_list();
    const MergedDependencies merged = merge_dependencies(form);
    ClosureEngine closure(form.columns, merged.lhs, merged.rhs);
    for (const std::vector<std::uint32_t>& start : {std::vector<std::uint32_t>{}, {3}, {0, 3}}) {
        closure.close_whole(start);
        ColumnSet reached(closure.order().begin(), closure.order().end());
        ColumnSet expected(start.begin(), start.end());
        expected.insert({1, 2});
        EXPECT_EQ(reached, expected) << start.size();
    }
}

}  // namespace
}  // namespace lossless
