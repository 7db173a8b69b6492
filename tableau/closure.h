// The one attribute closure engine: closures taken many times under one list of
// dependencies, each charged for the work it does, so that callers can stop after a
// fixed amount of it. The full chase's verdict, the design checks and the design review
// all take their closures here.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "problem/problem.h"

namespace lossless {

// A rank per column such that whatever a closure derives with a column's help ranks no
// lower than it: the order of the strongly connected components of the graph that leads
// from each left-side name, through a node per dependency, to each right-side name. A
// closure looking for a column need not go on from columns ranked above it.
std::vector<std::uint32_t> derivation_ranks(std::size_t columns, const IdLists& lhs, const IdLists& rhs);

// How many times a unit of work costs more on `form` than on a problem that fits in the
// caches: 1, or its columns and dependencies' names over cache_cells. A unit touches
// memory at random, and past the caches every touch is a miss.
inline constexpr std::size_t cache_cells = std::size_t{1} << 18;
std::uint64_t touch_cost(const ColumnForm& form);

class ClosureEngine {
public:
    // Dependency k is lhs[k] -> rhs[k] over `columns` columns; both lists must outlive
    // the engine. A dependency with an empty left side holds in every closure.
    ClosureEngine(std::size_t columns, const IdLists& lhs, const IdLists& rhs);

    // Columns counted by `close` towards its early stop; replaces the last watch.
    void watch(std::span<const std::uint32_t> columns);

    // With ranks (from derivation_ranks over these dependencies or more), a closure that
    // may stop early (`enough` not 0) goes on from no column ranked above every watched
    // column still missing: whether each watched column is reached stays exact, the
    // rest of the closure may be partial. `ranks` must outlive the engine.
    void use_ranks(const std::vector<std::uint32_t>* ranks) { ranks_ = ranks; }

    // The same, with ranks asked of `make` only once this engine's closures have cost
    // `work`: on a problem whose closures are few, making them would cost more than
    // all of the closures' work they save.
    void use_ranks_from(std::uint64_t work, std::function<const std::vector<std::uint32_t>*()> make) {
        ranks_from_ = work;
        make_ranks_ = std::move(make);
    }

    // The closure of `start` under the active dependencies. Stops early, with part of
    // the closure, once `enough` watched columns are reached (0: never).
    void close(std::span<const std::uint32_t> start, std::size_t enough = 0);

    // The closure of `start`, stopped once `stop(column)` has held for a column it
    // reached (then order() holds part of it): `stop` sees every column reached, and the
    // closure goes on from none after it held. In time linear in the dependencies it
    // reaches; no ranks, watch or work limit apply. Charged as close() is, less the
    // start and one unit per dependency with an empty left side. A closure stopped so
    // is taken again, not extended.
    template <typename Stop>
    void close_until(std::span<const std::uint32_t> start, Stop stop);
    void close_whole(std::span<const std::uint32_t> start) {
        close_until(start, [](std::uint32_t) { return false; });
    }

    // The same closure grown one column at a time, and taken back to an earlier state:
    // `start` closes the empty set; `extend` adds a column and closes again (stopping as
    // `close` does); `rollback` returns to the state a `checkpoint` was taken in.
    struct Checkpoint {
        std::size_t reached;
        std::size_t processed;
    };
    void start();
    Checkpoint checkpoint() const { return {queue_.size(), processed_}; }
    void extend(std::uint32_t column, std::size_t enough = 0);
    void rollback(Checkpoint to);

    bool reached(std::uint32_t column) const { return reached_round_[column] == round_; }
    // The columns of the last closure, in the order reached.
    const std::vector<std::uint32_t>& order() const { return queue_; }
    std::size_t watched_reached() const { return watched_reached_; }

    // A dependency switched off takes no part in later closures.
    void set_active(std::size_t dependency, bool active) { active_[dependency] = active ? 1 : 0; }

    // Columns reached and dependencies looked at, over all closures so far.
    std::uint64_t work() const { return work_; }

    // Closures stop, partial, once work() reaches `work`; whether the last one did.
    // A later `extend` goes on with what was left.
    void stop_at(std::uint64_t work) { stop_at_ = work; }
    void never_stop() { stop_at_ = UINT64_MAX; }
    bool cut_short() const { return cut_short_; }

private:
    // Whether `column` is new to the closure.
    bool reach(std::uint32_t column);
    void begin_round();
    void process(std::size_t enough);
    std::uint32_t ceiling();
    void count(std::size_t at);

    const IdLists& lhs_;
    const IdLists& rhs_;
    IdLists lhs_of_;  // per column: the dependencies with it on the left
    std::vector<std::uint32_t> unconditional_;
    std::vector<char> active_;
    std::vector<std::uint32_t> missing_, missing_round_;      // per dependency
    std::vector<std::uint32_t> reached_round_, watch_round_;  // per column
    std::vector<std::uint32_t> queue_;
    std::vector<char> counted_;  // per place in queue_ below processed_: its dependencies were counted
    const std::vector<std::uint32_t>* ranks_ = nullptr;
    std::uint64_t ranks_from_ = 0;
    std::function<const std::vector<std::uint32_t>*()> make_ranks_;
    std::vector<std::uint32_t> watched_;  // by rank, highest first
    std::size_t watched_at_ = 0;          // those before it in watched_ are reached
    std::uint32_t ranked_watch_ = 0;      // the watch watched_ holds
    std::size_t skipped_ = 0;             // processed columns not counted
    std::uint32_t skipped_watch_ = 0;     // the watch they were passed over for
    std::size_t processed_ = 0;           // the columns of queue_ whose dependencies were counted
    std::uint32_t round_ = 0;
    std::uint32_t watch_token_ = 0;
    std::size_t watched_reached_ = 0;
    std::uint64_t work_ = 0;
    std::uint64_t stop_at_ = UINT64_MAX;
    bool cut_short_ = false;
};

template <typename Stop>
void ClosureEngine::close_until(std::span<const std::uint32_t> start, Stop stop) {
    begin_round();
    // Every column reached is shown to `stop`; the closure stops before the next column
    // it would go on from.
    bool done = false;
    const auto add = [&](std::uint32_t column) {
        if (reach(column) && stop(column)) done = true;
    };
    for (std::uint32_t c : start) add(c);
    for (std::uint32_t k : unconditional_) {
        if (!active_[k]) continue;
        work_ += rhs_[k].size();
        for (std::uint32_t y : rhs_[k]) add(y);
    }
    for (; processed_ < queue_.size() && !done; ++processed_) {
        ++work_;
        counted_[processed_] = 1;
        for (std::uint32_t k : lhs_of_[queue_[processed_]]) {
            ++work_;
            if (!active_[k]) continue;
            if (missing_round_[k] != round_) {
                missing_round_[k] = round_;
                missing_[k] = static_cast<std::uint32_t>(lhs_[k].size());
            }
            if (--missing_[k] != 0) continue;
            work_ += rhs_[k].size();
            for (std::uint32_t y : rhs_[k]) add(y);
        }
    }
}

}  // namespace lossless
