// Dependencies on columns reduced to what the full chase and attribute closures act on,
// and the one attribute closure every check uses.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "problem/problem.h"

namespace lossless {

// Each right side without its left-side columns, dependencies with nothing left on the
// right dropped, and those with the same left side joined into one. The full chase and
// every closure end the same on the reduced list, and repeats cost nothing.
struct MergedDependencies {
    IdLists lhs;  // distinct and ascending; no two alike
    IdLists rhs;  // distinct, ascending, not empty, none in lhs
    std::size_t size() const { return lhs.size(); }
};

// In time O(d log d) for d dependencies, each comparison of left sides charged by length.
MergedDependencies merge_dependencies(const ColumnForm& form);

// The same problem with its dependencies reduced: merged as above, which the full chase
// and closures end the same on, or only made distinct (each right side without its
// left-side columns, empty ones dropped, no two alike), which the marking test ends the
// same on. `dependency` then numbers the reduced ones.
ColumnForm with_merged_dependencies(const ColumnForm& form);
ColumnForm with_distinct_dependencies(const ColumnForm& form);

// X+ in time linear in the dependencies it reaches: a counter per dependency of
// left-side columns not yet reached, reset lazily by a round number, so one object
// serves many closures. A dependency with an empty left side holds in every row, so it
// acts in every closure.
class ColumnClosure {
public:
    ColumnClosure(const MergedDependencies& dependencies, std::size_t columns);

    // Closes `start`; stops early once `enough` reached columns satisfy `wanted`.
    template <typename Wanted>
    void close(std::span<const std::uint32_t> start, Wanted wanted, std::size_t enough);
    void close(std::span<const std::uint32_t> start) {
        close(
            start, [](std::uint32_t) { return false; }, 1);
    }

    bool reached(std::uint32_t column) const { return reached_round_[column] == round_; }
    // The columns of the last closure, in the order reached.
    const std::vector<std::uint32_t>& columns() const { return queue_; }
    // Columns reached, dependency entries visited and right-side columns added, over all
    // closures so far.
    std::uint64_t work() const { return work_; }

private:
    const MergedDependencies& d_;
    IdLists lhs_of_;                                      // per column
    std::vector<std::uint32_t> always_;                   // dependencies with an empty left side
    std::vector<std::uint32_t> missing_, missing_round_;  // per dependency
    std::vector<std::uint32_t> reached_round_;            // per column
    std::uint32_t round_ = 0;
    std::vector<std::uint32_t> queue_;
    std::uint64_t work_ = 0;
};

template <typename Wanted>
void ColumnClosure::close(std::span<const std::uint32_t> start, Wanted wanted, std::size_t enough) {
    ++round_;
    queue_.clear();
    std::size_t found = 0;
    const auto reach = [&](std::uint32_t column) {
        if (reached_round_[column] == round_) return;
        reached_round_[column] = round_;
        queue_.push_back(column);
        found += wanted(column) ? 1 : 0;
    };
    const auto fire = [&](std::uint32_t k) {
        const auto rhs = d_.rhs[k];
        work_ += rhs.size();
        for (std::uint32_t y : rhs) reach(y);
    };
    for (std::uint32_t column : start) reach(column);
    for (std::uint32_t k : always_) fire(k);
    for (std::size_t at = 0; at < queue_.size() && found < enough; ++at) {
        ++work_;
        for (std::uint32_t k : lhs_of_[queue_[at]]) {
            ++work_;
            if (missing_round_[k] != round_) {
                missing_round_[k] = round_;
                missing_[k] = static_cast<std::uint32_t>(d_.lhs[k].size());
            }
            if (--missing_[k] == 0) fire(k);
        }
    }
}

}  // namespace lossless
