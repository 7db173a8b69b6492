/*
 * Shrinks a list of names by recursive halving, moving one closure forward with extend and back
 * with rollback rather than closing each trial set afresh. Verdicts gather in keep_ from left to
 * right, so earlier names are given up first: with 0 -> 1 and 1 -> 0, {0, 1} leaves {1}.
 */
#include "design/least_sets.h"

namespace lossless::design_internal {

std::optional<Columns> DropInOrder::operator()(const Columns& columns, std::span<const std::uint32_t> also) {
    const std::uint64_t before = engine_.work();
    columns_ = &columns;
    keep_.assign(columns.size(), 0);
    engine_.start();
    for (std::uint32_t c : also) engine_.extend(c, enough_);
    decide(0, columns.size(), before);
    meter_.used += engine_.work() - before;
    if (meter_.out()) return std::nullopt;
    Columns left;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (keep_[k]) left.push_back(columns[k]);
    }
    return left;
}

void DropInOrder::decide(std::size_t from, std::size_t to, std::uint64_t before) {
    if (from == to || reached()) return;  // each set tried holds this one: all dropped
    // Work since before is not in the meter yet, so it is added here.
    if (meter_.used + (engine_.work() - before) > meter_.limit) {
        meter_.used = meter_.limit + 1;
        return;
    }
    if (to - from == 1) {
        keep_[from] = 1;  // without it, the rest fall short
        return;
    }
    const std::size_t middle = from + (to - from) / 2;
    const ClosureEngine::Checkpoint back = engine_.checkpoint();
    extend(middle, to, false);
    decide(from, middle, before);
    // The right half's names must leave the closure before that half is judged against only what
    // the left kept.
    engine_.rollback(back);
    extend(from, middle, true);
    decide(middle, to, before);
    engine_.rollback(back);
}

void DropInOrder::extend(std::size_t from, std::size_t to, bool only_kept) {
    for (std::size_t k = from; k < to && !reached(); ++k) {
        if (!only_kept || keep_[k]) engine_.extend((*columns_)[k], enough_);
    }
}

}  // namespace lossless::design_internal
