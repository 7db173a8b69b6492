// Attribute closures taken many times under one list of dependencies, each charged for
// the work it does, so that callers can stop after a fixed amount of it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "problem/model.h"

namespace lossless {

class ClosureEngine {
public:
    // Dependency k is lhs[k] -> rhs[k] over `columns` columns; both lists must outlive
    // the engine. A dependency with an empty left side holds in every closure.
    ClosureEngine(std::size_t columns, const IdLists& lhs, const IdLists& rhs);

    // Columns counted by `close` towards its early stop; replaces the last watch.
    void watch(std::span<const std::uint32_t> columns);

    // The closure of `start` under the active dependencies. Stops early, with part of
    // the closure, once `enough` watched columns are reached (0: never).
    void close(std::span<const std::uint32_t> start, std::size_t enough = 0);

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

private:
    void reach(std::uint32_t column);
    void begin_round();
    void process(std::size_t enough);

    const IdLists& lhs_;
    const IdLists& rhs_;
    IdLists lhs_of_;  // per column: the dependencies with it on the left
    std::vector<std::uint32_t> unconditional_;
    std::vector<char> active_;
    std::vector<std::uint32_t> missing_, missing_round_;      // per dependency
    std::vector<std::uint32_t> reached_round_, watch_round_;  // per column
    std::vector<std::uint32_t> queue_;
    std::size_t processed_ = 0;  // the columns of queue_ whose dependencies were counted
    std::uint32_t round_ = 0;
    std::uint32_t watch_token_ = 0;
    std::size_t watched_reached_ = 0;
    std::uint64_t work_ = 0;
};

}  // namespace lossless
