/*
 * Runs the marking test by brute force: `run` seeds the marks from the schemes and repeats passes
 * of one `Hand` until a pass returns false. `mark` writes straight into `steps.marked`, so later
 * tries in the same pass already see the new cells.
 */
#include "tableau/marking_steps.h"

#include <algorithm>
#include <span>

namespace lossless::marking {

namespace {

using Row = std::vector<char>;

struct Hand {
    const Problem& problem;
    Steps steps;
    std::uint64_t work = 0;
    std::uint64_t budget;

    bool marked(const Row& row, NameId id) const {
        const std::uint32_t c = problem.column[id];
        // The test for no column comes first, since that value is no index into `row`.
        return c != Problem::no_column && row[c] != 0;
    }

    bool acts(std::size_t d, const Row& i, const Row& j) const {
        const auto both = [&](NameId x) { return marked(i, x) && marked(j, x); };
        const auto either = [&](NameId y) { return marked(i, y) || marked(j, y); };
        const std::span<const NameId> lhs = problem.lhs[d];
        const std::span<const NameId> rhs = problem.rhs[d];
        // An empty left side holds for every pair. A right-side name without a column fails
        // `either`, so `mark` can index by column unchecked.
        return std::all_of(lhs.begin(), lhs.end(), both) && std::all_of(rhs.begin(), rhs.end(), either);
    }

    // Marks dependency d's right side in rows i and j; the step, when it marked a cell.
    bool mark(std::size_t pass, std::size_t d, std::size_t i, std::size_t j) {
        Step step{pass, i, j, d, {}};
        auto& rows = steps.marked;
        for (NameId y : problem.rhs[d]) {
            const std::uint32_t c = problem.column[y];  // known: the dependency acts
            for (const std::size_t r : {i, j}) {
                if (rows[r][c]) continue;
                rows[r][c] = 1;
                step.marked.emplace_back(r, c);
            }
        }
        // `acts` also holds when both rows already have the whole right side; counting that as a
        // change would keep `run` looping forever.
        if (step.marked.empty()) return false;
        steps.steps.push_back(std::move(step));
        return true;
    }

    // One pass; false when nothing changed or the budget ran out.
    bool pass(std::size_t number) {
        bool changed = false;
        auto& rows = steps.marked;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (std::size_t j = i + 1; j < rows.size(); ++j) {
                for (std::size_t d = 0; d < problem.lhs.size(); ++d) {
                    work += 1 + problem.lhs[d].size() + problem.rhs[d].size();
                    // Gives false even if this pass marked cells, to end the loop in `run`, which
                    // then sees the work above the budget.
                    if (work > budget) return false;
                    if (acts(d, rows[i], rows[j]) && mark(number, d, i, j)) changed = true;
                }
            }
        }
        return changed;
    }
};

}  // namespace

std::vector<std::vector<char>> starting_marks(const Problem& problem) {
    std::vector<std::vector<char>> marked(problem.schemes.size(), Row(problem.universe.size(), 0));
    for (std::size_t r = 0; r < problem.schemes.size(); ++r) {
        for (NameId id : problem.schemes[r]) marked[r][problem.column[id]] = 1;
    }
    return marked;
}

Steps run(const Problem& problem, std::uint64_t work_budget) {
    Hand hand{problem, {starting_marks(problem), {}, CutShort::no}, 0, work_budget};
    // Ends even without a budget: a pass that returns true marked at least one cell, and no mark
    // is ever removed.
    for (std::size_t number = 1; hand.pass(number); ++number) {
    }
    hand.steps.cut_short = hand.work > work_budget ? CutShort::work : CutShort::no;
    return std::move(hand.steps);
}

}  // namespace lossless::marking
