#include "rules.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace lossless::marking {

FlatLists invert(const FlatLists& by, std::size_t count) {
    FlatLists out;
    out.start.assign(count + 1, 0);
    for (std::uint32_t id : by.ids) ++out.start[id + 1];
    std::partial_sum(out.start.begin(), out.start.end(), out.start.begin());
    out.ids.resize(by.ids.size());
    std::vector<std::size_t> next(out.start.begin(), out.start.end() - 1);
    for (std::size_t k = 0; k < by.size(); ++k) {
        for (std::uint32_t id : by[k]) out.ids[next[id]++] = static_cast<std::uint32_t>(k);
    }
    return out;
}

void RulesBuilder::add(Span lhs_columns, Span rhs_columns) {
    Columns& lhs = lhs_scratch_;
    Columns& rhs = rhs_scratch_;
    lhs.assign(lhs_columns.begin(), lhs_columns.end());
    rhs.assign(rhs_columns.begin(), rhs_columns.end());
    std::sort(lhs.begin(), lhs.end());
    lhs.erase(std::unique(lhs.begin(), lhs.end()), lhs.end());
    std::sort(rhs.begin(), rhs.end());
    rhs.erase(std::unique(rhs.begin(), rhs.end()), rhs.end());
    std::erase_if(rhs, [&](std::uint32_t c) { return std::binary_search(lhs.begin(), lhs.end(), c); });
    if (rhs.empty()) return;  // marks nothing
    if (lhs_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error("too many dependencies");
    lhs_.ids.insert(lhs_.ids.end(), lhs.begin(), lhs.end());
    lhs_.end_list();
    rhs_.ids.insert(rhs_.ids.end(), rhs.begin(), rhs.end());
    rhs_.end_list();
}

Rules RulesBuilder::build() {
    // Equal dependencies act alike: one of them is enough.
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        const auto by = [](Span x, Span y) { return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()); };
        if (by(lhs_[a], lhs_[b])) return true;
        if (by(lhs_[b], lhs_[a])) return false;
        return by(rhs_[a], rhs_[b]);
    };
    const auto equal = [&](std::uint32_t a, std::uint32_t b) {
        return std::ranges::equal(lhs_[a], lhs_[b]) && std::ranges::equal(rhs_[a], rhs_[b]);
    };
    std::vector<std::uint32_t> order(lhs_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), less);
    order.erase(std::unique(order.begin(), order.end(), equal), order.end());

    Rules rules;
    for (std::uint32_t k : order) {
        const Span lhs = lhs_[k], rhs = rhs_[k];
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
    FlatLists group_lhs;
    rules.group.resize(rules.size());
    for (std::uint32_t k = 0; k < rules.size(); ++k) {
        if (k == 0 || !std::ranges::equal(rules.lhs[k], rules.lhs[k - 1])) {
            rules.group_start.push_back(k);
            const Span lhs = rules.lhs[k];
            group_lhs.ids.insert(group_lhs.ids.end(), lhs.begin(), lhs.end());
            group_lhs.end_list();
        }
        rules.group[k] = static_cast<std::uint32_t>(rules.group_start.size() - 1);
    }
    rules.group_start.push_back(static_cast<std::uint32_t>(rules.size()));
    rules.group_lhs_of = invert(group_lhs, columns_);
    rules.first_active.assign(rules.groups(), no_rule);
    rules.next_active.assign(rules.size(), no_rule);
    return rules;
}

}  // namespace lossless::marking
