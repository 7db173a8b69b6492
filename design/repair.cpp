#include "design/repair.h"

#include <algorithm>
#include <bit>

#include "tableau/full_chase.h"
#include "tableau/tableau.h"

namespace lossless {

std::vector<char> attribute_closure(const ColumnForm& form, const Columns& start) {
    return attribute_closure(form, invert(form.lhs, form.columns), start);
}

std::vector<char> attribute_closure(const ColumnForm& form, const IdLists& lhs_of, const Columns& start) {
    std::vector<char> reached(form.columns, 0);
    std::vector<std::uint32_t> queue;
    const auto reach = [&](std::uint32_t c) {
        if (reached[c]) return;
        reached[c] = 1;
        queue.push_back(c);
    };
    // A counter per dependency of left-side columns not yet reached.
    std::vector<std::uint32_t> missing(form.lhs.size());
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        missing[k] = static_cast<std::uint32_t>(form.lhs[k].size());
        if (missing[k] == 0) {
            for (std::uint32_t y : form.rhs[k]) reach(y);
        }
    }
    for (std::uint32_t c : start) reach(c);
    for (std::size_t at = 0; at < queue.size(); ++at) {
        for (std::uint32_t k : lhs_of[queue[at]]) {
            if (--missing[k] != 0) continue;
            for (std::uint32_t y : form.rhs[k]) reach(y);
        }
    }
    return reached;
}

namespace {

bool determines_all(const ColumnForm& form, const IdLists& lhs_of, const Columns& columns) {
    const std::vector<char> reached = attribute_closure(form, lhs_of, columns);
    return std::all_of(reached.begin(), reached.end(), [](char r) { return r != 0; });
}

// Drops columns one at a time, in order, while what is left still `holds`. When `holds`
// is monotone (a larger set holds whenever a smaller one does), the result is minimal:
// no single column of it can be dropped.
template <typename Holds>
Columns drop_while_holding(Columns columns, Holds holds) {
    for (std::size_t k = 0; k < columns.size();) {
        Columns without = columns;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
        if (holds(without)) {
            columns = std::move(without);
        } else {
            ++k;
        }
    }
    return columns;
}

Columns minimize_key(const ColumnForm& form, const IdLists& lhs_of, Columns key) {
    return drop_while_holding(std::move(key), [&](const Columns& rest) { return determines_all(form, lhs_of, rest); });
}

Columns all_columns(const ColumnForm& form) {
    Columns all(form.columns);
    for (std::uint32_t c = 0; c < form.columns; ++c) all[c] = c;
    return all;
}

ColumnForm with_scheme(const ColumnForm& form, const Columns& scheme) {
    ColumnForm more = form;
    for (std::uint32_t c : scheme) more.rows.add(c);
    more.rows.end_list();
    return more;
}

bool full_chase_lossless(const ColumnForm& form, const Columns& scheme) {
    return full_chase_verdict(with_scheme(form, scheme)).full_row.has_value();
}

bool marking_lossless(const ColumnForm& form, const Columns& scheme) {
    return has_full_row(marking_test(with_scheme(form, scheme), Until::full_row));
}

// Shrinks the whole relation while `works` holds. Adding a larger scheme never undoes a
// repair, so what is left is minimal.
template <typename Works>
Columns shrink(const ColumnForm& form, Works works) {
    return drop_while_holding(all_columns(form), [&](const Columns& rest) { return works(form, rest); });
}

// The first scheme smaller than `bound` that works, trying sizes in increasing order,
// within a budget of chases; nothing when there is none or the budget runs out.
std::optional<Columns> smaller_scheme(const ColumnForm& form, std::size_t bound, bool& exhaustive) {
    constexpr std::size_t most_columns = 16;
    constexpr std::size_t chase_budget = 5'000;
    exhaustive = false;
    if (form.columns > most_columns) return std::nullopt;
    std::size_t chases = 0;
    const std::uint32_t subsets = std::uint32_t{1} << form.columns;
    for (std::size_t size = 1; size < bound; ++size) {
        for (std::uint32_t mask = 0; mask < subsets; ++mask) {
            if (static_cast<std::size_t>(std::popcount(mask)) != size) continue;
            if (++chases > chase_budget) return std::nullopt;
            Columns scheme;
            for (std::uint32_t c = 0; c < form.columns; ++c) {
                if ((mask >> c) & 1) scheme.push_back(c);
            }
            if (full_chase_lossless(form, scheme)) {
                exhaustive = true;
                return scheme;
            }
        }
    }
    exhaustive = true;
    return std::nullopt;
}

}  // namespace

KeySearch candidate_keys(const ColumnForm& form, std::size_t most) {
    KeySearch search;
    const IdLists lhs_of = invert(form.lhs, form.columns);
    std::vector<Columns> queue = {minimize_key(form, lhs_of, all_columns(form))};
    search.keys = queue;
    for (std::size_t at = 0; at < queue.size(); ++at) {
        for (std::size_t k = 0; k < form.lhs.size(); ++k) {
            // X and what the key keeps outside Y determine every column too.
            Columns candidate(form.lhs[k].begin(), form.lhs[k].end());
            for (std::uint32_t c : queue[at]) {
                if (!std::binary_search(form.rhs[k].begin(), form.rhs[k].end(), c)) candidate.push_back(c);
            }
            std::sort(candidate.begin(), candidate.end());
            candidate.erase(std::unique(candidate.begin(), candidate.end()), candidate.end());
            const bool covers_a_key = std::any_of(search.keys.begin(), search.keys.end(), [&](const Columns& key) {
                return std::includes(candidate.begin(), candidate.end(), key.begin(), key.end());
            });
            if (covers_a_key) continue;
            if (search.keys.size() == most) return search;
            Columns key = minimize_key(form, lhs_of, candidate);
            search.keys.push_back(key);
            queue.push_back(std::move(key));
        }
    }
    search.complete = true;
    return search;
}

std::optional<Repair> find_repair(const ColumnForm& form) {
    if ((form.rows.size() + 1) * std::max<std::size_t>(form.columns, 1) > repair_cell_limit) return std::nullopt;
    Repair repair;
    repair.add_scheme = shrink(form, full_chase_lossless);
    bool exhaustive = false;
    if (auto smaller = smaller_scheme(form, repair.add_scheme.size(), exhaustive)) {
        repair.add_scheme = std::move(*smaller);
    }
    repair.smallest = exhaustive;
    repair.marking_lossless = marking_lossless(form, repair.add_scheme);
    if (!repair.marking_lossless) repair.marking_scheme = shrink(form, marking_lossless);
    return repair;
}

}  // namespace lossless
