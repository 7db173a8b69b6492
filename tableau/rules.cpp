#include "tableau/rules.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace lossless::marking {

void RulesBuilder::add(Span lhs, Span rhs_columns) {
    Columns& rhs = rhs_scratch_;
    rhs.clear();
    std::set_difference(rhs_columns.begin(), rhs_columns.end(), lhs.begin(), lhs.end(), std::back_inserter(rhs));
    if (rhs.empty()) return;  // marks nothing
    if (lhs_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error("too many dependencies");
    lhs_.ids.insert(lhs_.ids.end(), lhs.begin(), lhs.end());
    lhs_.end_list();
    rhs_.ids.insert(rhs_.ids.end(), rhs.begin(), rhs.end());
    rhs_.end_list();
}

namespace {

std::uint64_t hash_of(Span columns) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ columns.size();
    for (std::uint32_t c : columns) {
        h = (h ^ c) * 0xD6E8FEB86659FD93ULL;
        h ^= h >> 32;
    }
    return h;
}

}  // namespace

// The rules in an order where equal left sides, and equal rules, come together, each
// rule once. Sorted by hashes of the sides, they do (unless two left sides share a hash,
// which costs only a split group or a rule kept twice).
std::vector<std::uint32_t> RulesBuilder::distinct_order() const {
    struct Key {
        std::uint64_t lhs;
        std::uint64_t rhs;
        std::uint32_t rule;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> keys(lhs_.size());
    for (std::uint32_t k = 0; k < keys.size(); ++k) keys[k] = {hash_of(lhs_[k]), hash_of(rhs_[k]), k};
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const bool repeat = k > 0 && keys[k].lhs == keys[k - 1].lhs && keys[k].rhs == keys[k - 1].rhs &&
                            same_ids(lhs_[keys[k].rule], lhs_[order.back()]) &&
                            same_ids(rhs_[keys[k].rule], rhs_[order.back()]);
        if (!repeat) order.push_back(keys[k].rule);
    }
    return order;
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
    rules.group_start.push_back(static_cast<std::uint32_t>(rules.size()));
    rules.group_lhs_of = invert(group_lhs, columns);
    rules.first_active.assign(rules.groups(), no_rule);
    rules.next_active.assign(rules.size(), no_rule);
}

}  // namespace

Rules RulesBuilder::build() {
    Rules rules;
    for (std::uint32_t k : distinct_order()) {
        const Span lhs = lhs_[k];
        const Span rhs = rhs_[k];
        rules.lhs.ids.insert(rules.lhs.ids.end(), lhs.begin(), lhs.end());
        rules.lhs.end_list();
        rules.rhs.ids.insert(rules.rhs.ids.end(), rhs.begin(), rhs.end());
        rules.rhs.end_list();
    }
    lhs_ = {};
    rhs_ = {};
    rules.lhs_of = invert(rules.lhs, columns_);
    rules.rhs_of = invert(rules.rhs, columns_);
    rules.active.assign(rules.size(), 0);
    group_rules(rules, columns_);
    return rules;
}

}  // namespace lossless::marking
