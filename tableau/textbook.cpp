/*
 * Chases a matrix of symbols in place, recording a step for each pair of rows it changes. `run`
 * gives every row its own index as symbol, puts `distinguished` where the scheme lists the column,
 * then repeats `Hand::pass` until one returns false. In a pass, each dependency and pair i < j
 * goes through `agree` and then `equate`, whose renamings later pairs of the same pass already
 * see. The matrix, the steps and the work counter live in `Hand`, which only refers to the form.
 */
#include "tableau/textbook.h"

#include <algorithm>
#include <optional>

namespace lossless::textbook {

namespace {

// a wins; of two row symbols, the lower row's.
Symbol winner(Symbol a, Symbol b) {
    // `distinguished` is the largest Symbol, so std::min alone would let a row's symbol beat it.
    if (a == distinguished || b == distinguished) return distinguished;
    return std::min(a, b);
}

struct Hand {
    const ColumnForm& form;
    Chase chase;
    std::uint64_t work = 0;
    std::uint64_t budget;

    Symbol& cell(std::size_t row, std::uint32_t column) { return chase.symbols[row][column]; }

    bool agree(std::size_t k, std::size_t i, std::size_t j) {
        const auto lhs = form.lhs[k];
        return std::all_of(lhs.begin(), lhs.end(), [&](std::uint32_t x) {
            ++work;
            return cell(i, x) == cell(j, x);
        });
    }

    // Makes rows i and j agree on dependency k's right side; the step, if anything changed.
    std::optional<Step> equate(std::size_t pass, std::size_t k, std::size_t i, std::size_t j) {
        Step step{pass, k, i, j, {}, {}};
        for (std::uint32_t y : form.rhs[k]) {
            const Symbol a = cell(i, y);
            const Symbol b = cell(j, y);
            if (a == b) continue;
            const Symbol to = winner(a, b);
            const Symbol from = to == a ? b : a;
            Change change{y, from, to, {}};
            // Every row holding `from` must follow, not just i or j: with 0,1,1 in the column and
            // rows 0 and 1 paired, rows 1 and 2 both become 0.
            for (std::size_t r = 0; r < chase.symbols.size(); ++r) {
                if (chase.symbols[r][y] != from) continue;
                chase.symbols[r][y] = to;
                change.rows.push_back(static_cast<std::uint32_t>(r));
            }
            step.changes.push_back(std::move(change));
        }
        if (step.changes.empty()) return std::nullopt;
        for (std::uint32_t x : form.lhs[k]) step.agreed.emplace_back(x, cell(i, x));
        return step;
    }

    // One pass over every dependency and pair of rows; false when nothing changed.
    bool pass(std::size_t number) {
        bool changed = false;
        for (std::size_t k = 0; k < form.lhs.size(); ++k) {
            for (std::size_t i = 0; i < chase.symbols.size(); ++i) {
                for (std::size_t j = i + 1; j < chase.symbols.size(); ++j) {
                    // False here ends the loop in `run` even after changes; `work` stays above the
                    // budget, which is how `run` reports the cut.
                    if (++work > budget) return false;
                    if (!agree(k, i, j)) continue;
                    if (auto step = equate(number, k, i, j)) {
                        chase.steps.push_back(std::move(*step));
                        changed = true;
                    }
                }
            }
        }
        return changed;
    }
};

}  // namespace

Chase run(const ColumnForm& form, std::uint64_t work_budget) {
    Hand hand{form, {}, 0, work_budget};
    auto& symbols = hand.chase.symbols;
    symbols.assign(form.rows.size(), std::vector<Symbol>(form.columns));
    for (std::size_t r = 0; r < form.rows.size(); ++r) {
        std::fill(symbols[r].begin(), symbols[r].end(), static_cast<Symbol>(r));
        for (std::uint32_t c : form.rows[r]) symbols[r][c] = distinguished;
    }
    for (std::size_t number = 1; hand.pass(number); ++number) {
    }
    hand.chase.cut_short = hand.work > work_budget ? CutShort::work : CutShort::no;
    return std::move(hand.chase);
}

}  // namespace lossless::textbook
