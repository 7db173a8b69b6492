// The progress of a long marking test: what the engine tells once a round, and the line
// a terminal shows of it.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "base/progress.h"
#include "io/progress_line.h"
#include "problem/problem.h"
#include "tableau/tableau.h"

namespace lossless {
namespace {

// Has static storage so that the observer, a lambda with no captures, can append to it; the test
// clears it before each form.
std::vector<Progress> told;

// Schemes a0,b and a0..aN with a_k->a_k+1: each dependency passes only once the one
// before it fired, so the test takes N rounds, each turning one on.
std::string steps(int n) {
    // steps(2) gives the schemes "a0,b" and "a0,a1,a2", a blank line, then a0->a1 and a1->a2.
    std::string all = "a0";
    for (int k = 1; k <= n; ++k) all += ",a" + std::to_string(k);
    std::string text = "a0,b\n" + all + "\n\n";
    for (int k = 0; k < n; ++k) text += "a" + std::to_string(k) + "->a" + std::to_string(k + 1) + "\n";
    return text;
}

TEST(Progress, EveryFormTellsEachRoundOnlyToAnObserver) {
    const Problem problem = parse_problem(steps(6));
    for (const Form storage : {Form::shared, Form::shared_nodes, Form::dense, Form::by_size}) {
        told.clear();
        observe_progress([](const Progress& progress) { told.push_back(progress); });
        marking_test(column_form(problem), Until::no_change, storage);
        // The observer stays set between calls, so it is removed here before the second run below,
        // which must add nothing.
        observe_progress(nullptr);
        // Stops the test when nothing was told, since back() below needs an element.
        ASSERT_FALSE(told.empty()) << static_cast<int>(storage);
        for (std::size_t k = 1; k < told.size(); ++k) {
            EXPECT_EQ(told[k].round, told[k - 1].round + 1) << static_cast<int>(storage);
            EXPECT_GE(told[k].rules_on, told[k - 1].rules_on) << static_cast<int>(storage);
            EXPECT_GE(told[k].rows_closed, told[k - 1].rows_closed) << static_cast<int>(storage);
        }
        EXPECT_EQ(told.back().rules_on, 6u) << static_cast<int>(storage);
        const std::size_t seen = told.size();
        marking_test(column_form(problem), Until::no_change, storage);
        EXPECT_EQ(told.size(), seen) << "told with no observer set";
    }
}

TEST(ProgressLine, ShowsOnlyAfterASecondAtMostEveryTenthAndClearsItself) {
    using namespace std::chrono_literals;
    // The line reads time through a lambda that refers to this variable, so the test moves the
    // clock by assigning to it.
    auto now = std::chrono::steady_clock::time_point{};
    std::ostringstream out;
    ProgressLine line("lossless", out, [&] { return now; });
    const Progress progress{3, 1, 1234567};
    const std::string drawn =
        "\r\033[Klossless: marking test, round 3, 1 dependency turned on, 1,234,567 rows closed ...";
    struct Step {
        std::chrono::milliseconds at;
        bool clear;
        std::string written;
    };
    // Times count from the start, not from the previous step. The draw at 1000 ms blocks the one
    // at 1050 ms, 50 ms later, but not that at 1100 ms. The first clear erases the drawn line; the
    // second finds nothing to erase and writes nothing.
    const Step script[] = {
        {0ms, false, ""},       {999ms, false, ""},         {1000ms, false, drawn}, {1050ms, false, ""},
        {1100ms, false, drawn}, {1150ms, true, "\r\033[K"}, {1160ms, true, ""},
    };
    for (const Step& step : script) {
        now = std::chrono::steady_clock::time_point{} + step.at;
        out.str("");
        if (step.clear) {
            line.clear();
        } else {
            line.show(progress);
        }
        EXPECT_EQ(out.str(), step.written) << "at " << step.at.count() << " ms";
    }
    // With zero rows closed that part is left out, and two dependencies take the plural.
    EXPECT_EQ(progress_text("lossless", {12, 2, 0}), "lossless: marking test, round 12, 2 dependencies turned on ...");
}

}  // namespace
}  // namespace lossless
