/*
 * Takes attribute closures by counting: each dependency holds how many of its left-side columns
 * are still uncounted, and its right side is reached when that falls to zero. Reached columns
 * queue up, and the processed position divides those already gone on from from those waiting.
 * Round stamps stand in for clearing the arrays between closures. Extending and rolling back work
 * on the same queue and counters, so they need a closure begun first.
 */
#include "tableau/closure.h"

#include <algorithm>
#include <utility>

#include "base/strongly_connected.h"

namespace lossless {

std::vector<std::uint32_t> derivation_ranks(std::size_t columns, const IdLists& lhs, const IdLists& rhs) {
    // Over columns 0..columns-1 and a node per dependency after them: a column leads to
    // its dependencies' nodes, a dependency to columns. Components finish in reverse
    // topological order.
    const IdLists lhs_of = invert(lhs, columns);
    const auto offset = static_cast<std::uint32_t>(columns);
    const Components found = strongly_connected(columns + lhs.size(), [&](std::uint32_t node) {
        return node < columns ? Successors{lhs_of[node], offset} : Successors{rhs[node - columns]};
    });
    // The first component finished, a sink, ranks highest.
    std::vector<std::uint32_t> rank(columns);
    // Dependency nodes take component numbers too, so ranks may have gaps; only their order
    // matters. For a single a -> b, b finishes as 0, the dependency as 1 and a as 2, giving b rank
    // 2 and a rank 0.
    for (std::size_t c = 0; c < columns; ++c) rank[c] = found.count - 1 - found.of[c];
    return rank;
}

std::uint64_t touch_cost(const ColumnForm& form) {
    return std::max<std::uint64_t>(1, (form.columns + form.lhs.total() + form.rhs.total()) / cache_cells);
}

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
    // Ranks are made here because the sorted watch list below needs them; clearing the maker keeps
    // it to one call.
    if (make_ranks_ && work_ >= ranks_from_) {
        ranks_ = make_ranks_();
        make_ranks_ = nullptr;
    }
    // Zero means never watched. After wrapping, old stamps could equal new tokens, so they are
    // cleared.
    if (++watch_token_ == 0) {
        std::fill(watch_round_.begin(), watch_round_.end(), 0);
        watch_token_ = 1;
    }
    // A watch may change under a closure already taken: count what it holds.
    watched_reached_ = 0;
    for (std::uint32_t c : columns) {
        if (watch_round_[c] == watch_token_) continue;
        watch_round_[c] = watch_token_;
        // Before the first closure every stamp equals round 0, and each column would seem reached.
        if (round_ != 0 && reached(c)) ++watched_reached_;
    }
    work_ += columns.size();
    if (!ranks_) return;
    ranked_watch_ = watch_token_;
    watched_.assign(columns.begin(), columns.end());
    std::sort(watched_.begin(), watched_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return (*ranks_)[a] > (*ranks_)[b]; });
    work_ += columns.size();
}

// The list runs from highest rank down, so the first unreached entry gives the highest rank still
// missing. The position only moves forward within one run of process, which resets it because a
// rollback may unreach columns.
std::uint32_t ClosureEngine::ceiling() {
    while (watched_at_ < watched_.size() && reached(watched_[watched_at_])) {
        ++watched_at_;
        ++work_;
    }
    return watched_at_ < watched_.size() ? (*ranks_)[watched_[watched_at_]] : 0;
}

bool ClosureEngine::reach(std::uint32_t column) {
    if (reached_round_[column] == round_) return false;
    reached_round_[column] = round_;
    queue_.push_back(column);
    counted_.push_back(0);
    if (watch_round_[column] == watch_token_) ++watched_reached_;
    return true;
}

void ClosureEngine::begin_round() {
    if (++round_ == 0) {
        std::fill(reached_round_.begin(), reached_round_.end(), 0);
        std::fill(missing_round_.begin(), missing_round_.end(), 0);
        round_ = 1;
    }
    queue_.clear();
    counted_.clear();
    skipped_ = 0;
    processed_ = 0;
    watched_reached_ = 0;
}

void ClosureEngine::count(std::size_t at) {
    counted_[at] = 1;
    for (std::uint32_t k : lhs_of_[queue_[at]]) {
        ++work_;
        if (!active_[k]) continue;
        // Counters are set on first touch in a round, so a closure pays only for dependencies it
        // meets. With two left-side columns the counter goes 2, 1, 0 and fires once.
        if (missing_round_[k] != round_) {
            missing_round_[k] = round_;
            missing_[k] = static_cast<std::uint32_t>(lhs_[k].size());
        }
        if (--missing_[k] != 0) continue;
        for (std::uint32_t y : rhs_[k]) reach(y);
        work_ += rhs_[k].size();
    }
}

void ClosureEngine::process(std::size_t enough) {
    const auto done = [&] { return enough != 0 && watched_reached_ >= enough; };
    const bool pruning = ranks_ != nullptr && enough != 0 && ranked_watch_ == watch_token_ && !watched_.empty();
    // Columns passed over for another watch, or before a closure that must be whole,
    // count now.
    if (skipped_ != 0 && (!pruning || skipped_watch_ != watch_token_)) {
        for (std::size_t at = 0; at < processed_; ++at) {
            ++work_;
            if (!counted_[at]) count(at);
        }
        skipped_ = 0;
    }
    watched_at_ = 0;
    cut_short_ = false;
    std::uint32_t top = pruning ? ceiling() : 0;
    for (; processed_ < queue_.size() && !done(); ++processed_) {
        if (work_ >= stop_at_) {
            cut_short_ = true;
            return;
        }
        ++work_;
        const std::uint32_t column = queue_[processed_];
        // The ceiling can only fall during this loop, so a stale one is never too low and is
        // refreshed just before skipping. With ranks 9 and 4 missing, top is 9; once 9 is reached,
        // a column ranked 10 refreshes it to 4 and is passed over.
        if (pruning && (*ranks_)[column] > top) {
            top = ceiling();
            if ((*ranks_)[column] > top) {
                // Nothing it helps derive ranks low enough to be a watched column missing.
                ++skipped_;
                skipped_watch_ = watch_token_;
                continue;
            }
        }
        count(processed_);
    }
}

void ClosureEngine::close(std::span<const std::uint32_t> start, std::size_t enough) {
    begin_round();
    for (std::uint32_t c : start) reach(c);
    work_ += start.size();
    // No column ever lowers an empty left side's counter, so these fire here.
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
    // Runs even if the column was already reached, since an earlier stop may have left columns
    // waiting.
    process(enough);
}

// Only for a checkpoint of the current closure, with the same dependencies active as when the
// columns were counted; otherwise counters would be raised that were never lowered.
void ClosureEngine::rollback(Checkpoint to) {
    // A counter is only ever lowered by a column being processed: raising it back for
    // each column taken back restores it.
    for (std::size_t at = processed_; at > to.processed; --at) {
        if (!counted_[at - 1]) {
            --skipped_;
            continue;
        }
        for (std::uint32_t k : lhs_of_[queue_[at - 1]]) {
            ++work_;
            if (active_[k] && missing_round_[k] == round_) ++missing_[k];
        }
    }
    processed_ = to.processed;
    for (std::size_t at = queue_.size(); at > to.reached; --at) {
        const std::uint32_t c = queue_[at - 1];
        // Zero is never a live round, so this marks the column unreached.
        reached_round_[c] = 0;
        if (watch_round_[c] == watch_token_) --watched_reached_;
        ++work_;
    }
    queue_.resize(to.reached);
    counted_.resize(to.reached);
}

}  // namespace lossless
