// The dependencies as rules on columns, for both forms of the marking test. Internal to
// the tableau library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tableau/tableau.h"

namespace lossless::marking {

using Span = std::span<const std::uint32_t>;

// Equal lists of ids (std::ranges::equal is missing from the WebAssembly build's
// standard library).
inline bool same_ids(Span a, Span b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

using FlatLists = IdLists;

inline constexpr std::uint32_t no_rule = 0xFFFFFFFF;

// The dependencies on columns (rules): `lhs` and `rhs` distinct and ascending, `rhs`
// without the `lhs` columns (every row the rule acts on already has those) and not
// empty, no two alike; each column's rules by side; and which have fired. Rules with
// the same left side stand next to each other as a group, so that a row is tested
// against a left side once, however many rules share it.
struct Rules {
    FlatLists lhs;
    FlatLists rhs;
    FlatLists lhs_of;  // per column
    FlatLists rhs_of;  // per column
    LargeVector<char> active;
    LargeVector<std::uint32_t> group;         // per rule
    LargeVector<std::uint32_t> group_start;   // group g holds rules [group_start[g], group_start[g + 1])
    FlatLists group_lhs_of;                   // per column: the groups whose left side holds it
    LargeVector<std::uint32_t> first_active;  // per group: an active rule, or no_rule
    LargeVector<std::uint32_t> next_active;   // per rule: the next active rule of its group

    std::size_t size() const { return lhs.size(); }
    std::size_t groups() const { return group_start.size() - 1; }
    Span group_lhs(std::uint32_t g) const { return lhs[group_start[g]]; }
    // Marks the rule active; true when it is the first of its group.
    bool activate(std::uint32_t rule) {
        active[rule] = 1;
        const std::uint32_t g = group[rule];
        next_active[rule] = first_active[g];
        first_active[g] = rule;
        return next_active[rule] == no_rule;
    }
};

// What must change before a rule that failed its test can pass, besides a column of its
// left side: a column of its right side that no row holding the left side holds, or one
// of these. Kept per rule by both forms of the test, so that a right side that gains
// marks round after round does not test its rules every round.
inline constexpr std::uint32_t watch_any = 0xFFFFFFFF;   // any column of the rule
inline constexpr std::uint32_t watch_left = 0xFFFFFFFE;  // fewer than two rows hold the left side

// Whether a change to `column`, on the right side of a rule watching `watch`, calls for
// testing the rule again.
inline bool watched_change(std::uint32_t watch, std::uint32_t column) { return watch == watch_any || watch == column; }

// The rules that new marks in a column may make pass, besides those with it on their
// left side: each rule waits, after a failed test, for its watch. Until a column first
// gains marks, the rules on its right side are read from `rhs_of`, each checked against
// its watch; from then on only those listed on it, which a rule is when it fails a test
// waiting for that column (or for any column of its right side). A column that gains
// marks round after round thus reads the rules that wait for it, not every rule with it
// on the right (rules a_k,e_k->z waiting for their left sides, with z gained every
// round). Listing a rule costs its right side at most, as its test did. A listing holds
// for the rule's last wait only, so a rule stands at most once in a list however often
// it fails; the lists are rebuilt without the listings that no longer hold once they
// have grown by the columns and twice what the last rebuild kept.
class Waiting {
public:
    // Over `rules`, which outlive it.
    explicit Waiting(const Rules& rules)
        : rules_(&rules),
          watch_(rules.size(), watch_any),
          wait_(rules.size(), 0),
          head_(rules.rhs_of.size(), none),
          read_(rules.rhs_of.size(), 0) {}

    std::uint32_t watch(std::uint32_t rule) const { return watch_[rule]; }

    // `rule` failed its test and waits for `watch`.
    void wait(std::uint32_t rule, std::uint32_t watch);

    // Calls `test(rule)` on the inactive rules that wait for a change to `column`, each
    // once. `test` returns true when it tested the rule now (which has it wait again if
    // it fails), false when it left the rule as it was (tested already since `column`
    // changed, or active): an inactive rule then stays listed.
    template <typename Test>
    void on_change(std::uint32_t column, Test test) {
        if (!read_[column]) {
            // A rule that waited for `column` before it was read is listed on it now.
            read_[column] = 1;
            for (std::uint32_t rule : rules_->rhs_of[column]) {
                if (watched_change(watch_[rule], column) && !test(rule) && !rules_->active[rule]) list(rule, column);
            }
            return;
        }
        // The lists are not rebuilt while one is walked: a rebuild moves every link.
        walking_ = true;
        for (std::uint32_t l = std::exchange(head_[column], none); l != none; l = links_[l].next) {
            const Link link = links_[l];
            if (!holds(link)) continue;
            if (!test(link.rule) && !rules_->active[link.rule]) list(link.rule, column);
        }
        walking_ = false;
    }

private:
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    struct Link {
        std::uint32_t rule;
        std::uint32_t wait;  // the rule's wait it was listed for
        std::uint32_t next;
    };
    bool holds(const Link& link) const { return wait_[link.rule] == link.wait && !rules_->active[link.rule]; }
    void list(std::uint32_t rule, std::uint32_t column);
    void rebuild();

    const Rules* rules_;
    std::vector<std::uint32_t> watch_;  // per rule
    std::vector<std::uint32_t> wait_;   // per rule: how many times it waited
    std::vector<std::uint32_t> head_;   // per column: its list, or none
    std::vector<char> read_;            // per column: rhs_of was read
    std::vector<Link> links_;
    std::size_t kept_ = 0;  // links after the last rebuild
    bool walking_ = false;  // a list is being walked
};

// Gathers dependencies given as columns in any order, with repeats.
class RulesBuilder {
public:
    explicit RulesBuilder(std::size_t columns) : columns_(columns) {}
    // Room for `rules` rules of `ids` columns in all, so that adding them copies nothing.
    void reserve(std::size_t rules, std::size_t ids) {
        lhs_.reserve(rules, ids);
        rhs_.reserve(rules, ids);
    }
    // `lhs` and `rhs` distinct and ascending, as in a ColumnForm.
    void add(Span lhs, Span rhs);
    Rules build();

private:
    LargeVector<std::uint32_t> distinct_order() const;
    std::size_t columns_;
    Columns rhs_scratch_;
    FlatLists lhs_;
    FlatLists rhs_;
};

}  // namespace lossless::marking
