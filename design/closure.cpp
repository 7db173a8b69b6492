/*
 * Grows a set of reached columns through a queue: each column taken from it lowers the count of
 * left-side names still missing in its dependencies, and a count that hits zero sends the right
 * side into the queue. Round stamps spare clearing the arrays between closures. A watch must be
 * set before the columns it counts are reached, and a rollback belongs to the round of its
 * checkpoint.
 */
#include "design/closure.h"

#include <algorithm>

namespace lossless {

ClosureEngine::ClosureEngine(std::size_t columns, const IdLists& lhs, const IdLists& rhs)
    : lhs_(lhs),
      rhs_(rhs),
      lhs_of_(invert(lhs, columns)),
      active_(lhs.size(), 1),
      missing_(lhs.size(), 0),
      missing_round_(lhs.size(), 0),
      reached_round_(columns, 0),
      watch_round_(columns, 0) {
    for (std::size_t k = 0; k < lhs.size(); ++k) {
        if (lhs[k].empty()) unconditional_.push_back(static_cast<std::uint32_t>(k));
    }
}

void ClosureEngine::watch(std::span<const std::uint32_t> columns) {
    if (++watch_token_ == 0) {
        std::fill(watch_round_.begin(), watch_round_.end(), 0);
        watch_token_ = 1;
    }
    for (std::uint32_t c : columns) watch_round_[c] = watch_token_;
    work_ += columns.size();
}

void ClosureEngine::reach(std::uint32_t column) {
    if (reached_round_[column] == round_) return;
    reached_round_[column] = round_;
    queue_.push_back(column);
    if (watch_round_[column] == watch_token_) ++watched_reached_;
}

void ClosureEngine::begin_round() {
    // Stamps are reset to 0, so a live round is never 0; without this, marks from before the wrap
    // could pass for current ones.
    if (++round_ == 0) {
        std::fill(reached_round_.begin(), reached_round_.end(), 0);
        std::fill(missing_round_.begin(), missing_round_.end(), 0);
        round_ = 1;
    }
    queue_.clear();
    processed_ = 0;
    watched_reached_ = 0;
}

void ClosureEngine::process(std::size_t enough) {
    const auto done = [&] { return enough != 0 && watched_reached_ >= enough; };
    // The early stop falls only between columns, so no column is left half counted and a later
    // `extend` resumes here.
    for (; processed_ < queue_.size() && !done(); ++processed_) {
        ++work_;
        for (std::uint32_t k : lhs_of_[queue_[processed_]]) {
            ++work_;
            if (!active_[k]) continue;
            // Filled in on first touch: for {0, 1} -> {2}, processing 0 takes the count from 2 to
            // 1, and processing 1 takes it to 0 and reaches 2.
            if (missing_round_[k] != round_) {
                missing_round_[k] = round_;
                missing_[k] = static_cast<std::uint32_t>(lhs_[k].size());
            }
            if (--missing_[k] != 0) continue;
            for (std::uint32_t y : rhs_[k]) reach(y);
            work_ += rhs_[k].size();
        }
    }
}

void ClosureEngine::close(std::span<const std::uint32_t> start, std::size_t enough) {
    begin_round();
    for (std::uint32_t c : start) reach(c);
    work_ += start.size();
    // No column leads to these, so `process` would never fire them.
    for (std::uint32_t k : unconditional_) {
        if (!active_[k]) continue;
        for (std::uint32_t y : rhs_[k]) reach(y);
        work_ += 1 + rhs_[k].size();
    }
    process(enough);
}

void ClosureEngine::start() { close({}, 0); }

void ClosureEngine::extend(std::uint32_t column, std::size_t enough) {
    reach(column);
    ++work_;
    process(enough);
}

void ClosureEngine::rollback(Checkpoint to) {
    // A counter is only ever lowered by a column being processed: raising it back for
    // each column taken back restores it.
    for (std::size_t at = processed_; at > to.processed; --at) {
        for (std::uint32_t k : lhs_of_[queue_[at - 1]]) {
            ++work_;
            // Mirrors the test in `process`: switching a dependency between checkpoint and
            // rollback could leave its count wrong.
            if (active_[k] && missing_round_[k] == round_) ++missing_[k];
        }
    }
    processed_ = to.processed;
    for (std::size_t at = queue_.size(); at > to.reached; --at) {
        const std::uint32_t c = queue_[at - 1];
        reached_round_[c] = 0;
        if (watch_round_[c] == watch_token_) --watched_reached_;
        ++work_;
    }
    queue_.resize(to.reached);
}

}  // namespace lossless
