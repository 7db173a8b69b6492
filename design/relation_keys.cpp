/*
 * Starts from one key, got by shrinking the set of all columns, then combines each key found with
 * each merged dependency into a candidate that also determines every column. A candidate that
 * holds no known key is shrunk to a new key and queued in turn, and the search is complete once
 * the queue is used up. Closures and set comparisons draw on one budget; when it or the bound on
 * keys stops the search, the keys found so far are returned with cut_short left at its default.
 */
#include "design/relation_keys.h"

#include <algorithm>
#include <optional>

#include "design/review_internal.h"
#include "design/shrink.h"
#include "tableau/closure.h"
#include "tableau/dependencies.h"

namespace lossless {

namespace {

using design_internal::columns_below;
using design_internal::drop_while_holding;

// Closures on the merged dependencies, all charged to one budget.
class Keys {
public:
    Keys(const ColumnForm& form, std::uint64_t budget)
        : form_(form),
          merged_(merge_dependencies(form)),
          closure_(form.columns, merged_.lhs, merged_.rhs),
          budget_(budget) {}

    const MergedDependencies& dependencies() const { return merged_; }
    void charge(std::uint64_t units) { extra_ += units; }
    bool out_of_work() const { return closure_.work() + extra_ > budget_; }

    // The budget is checked after the closure, so one closure may overrun it, and its answer is
    // then discarded.
    std::optional<bool> determines_all(const Columns& columns) {
        closure_.close_whole(columns);
        if (out_of_work()) return std::nullopt;
        return closure_.order().size() == form_.columns;
    }

    std::optional<Columns> minimize(Columns key) {
        return drop_while_holding(std::move(key), [&](const Columns& rest) { return determines_all(rest); });
    }

private:
    const ColumnForm& form_;
    // Declared before closure_, which is built from its lists.
    MergedDependencies merged_;
    ClosureEngine closure_;
    std::uint64_t budget_;
    std::uint64_t extra_ = 0;
};

}  // namespace

KeySearch candidate_keys(const ColumnForm& form, std::size_t most, std::uint64_t work_budget) {
    KeySearch search;
    Keys keys(form, work_budget);
    std::optional<Columns> first = keys.minimize(columns_below(form.columns));
    if (!first) return search;
    std::vector<Columns> queue = {*first};
    search.keys = queue;
    const MergedDependencies& d = keys.dependencies();
    for (std::size_t at = 0; at < queue.size(); ++at) {
        for (std::size_t k = 0; k < d.size(); ++k) {
            // X and what the key keeps outside Y determine every column too.
            Columns candidate(d.lhs[k].begin(), d.lhs[k].end());
            // With key {0, 2} and 1->2, column 2 is dropped and the candidate becomes {0, 1}.
            for (std::uint32_t c : queue[at]) {
                if (!std::binary_search(d.rhs[k].begin(), d.rhs[k].end(), c)) candidate.push_back(c);
            }
            // The includes test below needs ascending columns, and X may share some with the key.
            std::sort(candidate.begin(), candidate.end());
            candidate.erase(std::unique(candidate.begin(), candidate.end()), candidate.end());
            keys.charge(candidate.size() * (1 + search.keys.size()) + d.rhs[k].size());
            if (keys.out_of_work()) return search;
            const bool covers_a_key = std::any_of(search.keys.begin(), search.keys.end(), [&](const Columns& key) {
                return std::includes(candidate.begin(), candidate.end(), key.begin(), key.end());
            });
            if (covers_a_key) continue;
            // Tested only when another key is certain, so a relation with exactly `most` keys can
            // still end as complete.
            if (search.keys.size() == most) return search;
            std::optional<Columns> key = keys.minimize(candidate);
            if (!key) return search;
            search.keys.push_back(*key);
            queue.push_back(std::move(*key));
        }
    }
    search.cut_short = CutShort::no;
    return search;
}

}  // namespace lossless
