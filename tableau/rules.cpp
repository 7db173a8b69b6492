/*
 * Turns gathered dependencies into numbered, grouped rules, and keeps the lists of rules waiting
 * on a column. `add` trims and stores each dependency; `build` orders them through
 * `distinct_order`, copies them, and only then derives the indexes and groups, which rest on the
 * final numbering. The waiting lists are chains of indexes through the one vector `links_`, where
 * outdated links stay until `rebuild` drops them.
 */
#include "tableau/rules.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "tableau/hashing.h"

namespace lossless::marking {

void RulesBuilder::add(Span lhs, Span rhs_columns) {
    Columns& rhs = rhs_scratch_;
    rhs.clear();
    // Needs both sides ascending. Left {0, 2} with right {0, 3} keeps {3}.
    std::set_difference(rhs_columns.begin(), rhs_columns.end(), lhs.begin(), lhs.end(), std::back_inserter(rhs));
    if (rhs.empty()) return;  // marks nothing
    // Keeps every rule number below `no_rule`, which marks the end of a group's active list.
    if (lhs_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error("too many dependencies");
    lhs_.ids.insert(lhs_.ids.end(), lhs.begin(), lhs.end());
    lhs_.end_list();
    rhs_.ids.insert(rhs_.ids.end(), rhs.begin(), rhs.end());
    rhs_.end_list();
}

// The rules in an order where equal left sides come together, each rule once: classes
// of equal left sides and of equal rules by the one dedupe, then a counting sort by left
// side. O(total ids) expected.
LargeVector<std::uint32_t> RulesBuilder::distinct_order() const {
    const ListClasses left = classify(lhs_);
    const ListClasses rules = classify_pairs(lhs_, rhs_);
    LargeVector<char> seen(rules.count, 0);
    LargeVector<std::uint32_t> start(left.count + 1, 0);
    LargeVector<std::uint32_t> kept;
    kept.reserve(rules.count);
    for (std::uint32_t k = 0; k < lhs_.size(); ++k) {
        if (seen[rules.class_of[k]]) continue;
        seen[rules.class_of[k]] = 1;
        kept.push_back(k);
        ++start[left.class_of[k] + 1];
    }
    // Counts were stored one place up, so the sums give each class its first place: classes of 2
    // and 1 rules turn {0, 2, 1} into {0, 2, 3}.
    std::partial_sum(start.begin(), start.end(), start.begin());
    LargeVector<std::uint32_t> order(kept.size());
    for (std::uint32_t k : kept) order[start[left.class_of[k]]++] = k;
    return order;
}

void Waiting::wait(std::uint32_t rule, std::uint32_t watch) {
    watch_[rule] = watch;
    ++wait_[rule];  // the rule's listings before now no longer hold
    // No list is needed: a change on the right side cannot make such a rule pass.
    if (watch == watch_left) return;
    if (watch != watch_any) return list(rule, watch);
    for (std::uint32_t c : rules_->rhs[rule]) list(rule, c);
}

void Waiting::list(std::uint32_t rule, std::uint32_t column) {
    if (!read_[column]) return;  // read from rhs_of when it first changes
    // With 10 columns and nothing kept yet, the first rebuild comes at 1034 links.
    if (!walking_ && links_.size() >= 2 * kept_ + head_.size() + 1024) rebuild();
    links_.push_back({rule, wait_[rule], head_[column]});
    head_[column] = static_cast<std::uint32_t>(links_.size() - 1);
}

void Waiting::rebuild() {
    std::vector<Link> kept;
    // Copies into a fresh vector because the old links are still being read; `at` is the new
    // list's head so far, so each list comes out reversed.
    for (std::uint32_t& head : head_) {
        std::uint32_t at = none;
        for (std::uint32_t l = head; l != none; l = links_[l].next) {
            if (!holds(links_[l])) continue;
            kept.push_back({links_[l].rule, links_[l].wait, at});
            at = static_cast<std::uint32_t>(kept.size() - 1);
        }
        head = at;
    }
    links_.swap(kept);
    kept_ = links_.size();
}

namespace {

// Consecutive rules with the same left side form a group.
void group_rules(Rules& rules, std::size_t columns) {
    FlatLists group_lhs;
    rules.group.resize(rules.size());
    for (std::uint32_t k = 0; k < rules.size(); ++k) {
        if (k == 0 || !same_ids(rules.lhs[k], rules.lhs[k - 1])) {
            rules.group_start.push_back(k);
            const Span lhs = rules.lhs[k];
            group_lhs.ids.insert(group_lhs.ids.end(), lhs.begin(), lhs.end());
            group_lhs.end_list();
        }
        rules.group[k] = static_cast<std::uint32_t>(rules.group_start.size() - 1);
    }
    // The closing entry gives the last group its end: left sides A, A, B give {0, 2, 3}. Without
    // rules it is the only entry, and `groups()` is 0.
    rules.group_start.push_back(static_cast<std::uint32_t>(rules.size()));
    rules.group_lhs_of = invert(group_lhs, columns);
    rules.first_active.assign(rules.groups(), no_rule);
    rules.next_active.assign(rules.size(), no_rule);
}

}  // namespace

Rules RulesBuilder::build() {
    Rules rules;
    const LargeVector<std::uint32_t> order = distinct_order();
    rules.lhs.reserve(order.size(), lhs_.total());
    rules.rhs.reserve(order.size(), rhs_.total());
    for (std::uint32_t k : order) {
        const Span lhs = lhs_[k];
        const Span rhs = rhs_[k];
        rules.lhs.ids.insert(rules.lhs.ids.end(), lhs.begin(), lhs.end());
        rules.lhs.end_list();
        rules.rhs.ids.insert(rules.rhs.ids.end(), rhs.begin(), rhs.end());
        rules.rhs.end_list();
    }
    // Emptied only after the loop, whose spans point into these lists.
    lhs_ = {};
    rhs_ = {};
    rules.lhs_of = invert(rules.lhs, columns_);
    rules.rhs_of = invert(rules.rhs, columns_);
    rules.active.assign(rules.size(), 0);
    group_rules(rules, columns_);
    return rules;
}

}  // namespace lossless::marking
