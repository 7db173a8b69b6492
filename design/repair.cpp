#include "design/repair.h"

#include <algorithm>
#include <bit>

#include "design/review_internal.h"
#include "design/shrink.h"
#include "tableau/dependencies.h"
#include "tableau/full_chase.h"
#include "tableau/tableau.h"

namespace lossless {

namespace {

using design_internal::columns_below;
using design_internal::drop_while_holding;

// Chases and marking tests on the problem with one more scheme, all charged to one
// budget. The dependencies are reduced once, before any search: repeats cost nothing.
class Trials {
public:
    Trials(const ColumnForm& form, std::uint64_t budget)
        : chase_form_(with_merged_dependencies(form)),
          marking_form_(with_distinct_dependencies(form)),
          budget_(budget) {}

    const ColumnForm& form() const { return chase_form_; }
    bool out_of_work() const { return work_ > budget_; }

    std::optional<bool> full_chase_lossless(const Columns& scheme) {
        if (out_of_work()) return std::nullopt;
        const FullChaseVerdict verdict = full_chase_verdict(with_scheme(chase_form_, scheme), budget_ - work_);
        work_ += size(chase_form_) + verdict.work;
        if (is_cut_short(verdict.cut_short) || out_of_work()) return std::nullopt;
        return verdict.full_row.has_value();
    }

    std::optional<bool> marking_lossless(const Columns& scheme) {
        if (out_of_work()) return std::nullopt;
        const bool lossless = has_full_row(marking_test(with_scheme(marking_form_, scheme), Until::full_row));
        // The marking test takes time near-linear in its problem.
        work_ += 4 * size(marking_form_);
        if (out_of_work()) return std::nullopt;
        return lossless;
    }

private:
    static std::uint64_t size(const ColumnForm& form) {
        return form.rows.total() + form.rows.size() + form.lhs.total() + form.rhs.total() + form.columns;
    }

    static ColumnForm with_scheme(const ColumnForm& form, const Columns& scheme) {
        ColumnForm more = form;
        for (std::uint32_t c : scheme) more.rows.add(c);
        more.rows.end_list();
        return more;
    }

    ColumnForm chase_form_;
    ColumnForm marking_form_;
    std::uint64_t budget_;
    std::uint64_t work_ = 0;
};

// The first scheme of at most `bound` columns that works, trying sizes in increasing
// order and, among the smallest that work, preferring one the marking test accepts too;
// nothing when there is none or the budget runs out (then `exhaustive` stays false).
std::optional<Columns> smallest_scheme(Trials& trials, std::size_t bound, bool& exhaustive) {
    constexpr std::size_t most_columns = 16;
    const std::size_t columns = trials.form().columns;
    exhaustive = false;
    if (columns > most_columns) return std::nullopt;
    const std::uint32_t subsets = std::uint32_t{1} << columns;
    for (std::size_t size = 1; size <= bound; ++size) {
        std::optional<Columns> first;  // the first of this size that only the full chase accepts
        for (std::uint32_t mask = 0; mask < subsets; ++mask) {
            if (static_cast<std::size_t>(std::popcount(mask)) != size) continue;
            Columns scheme;
            for (std::uint32_t c = 0; c < columns; ++c) {
                if ((mask >> c) & 1) scheme.push_back(c);
            }
            const std::optional<bool> works = trials.full_chase_lossless(scheme);
            if (!works) return first;
            if (!*works) continue;
            exhaustive = true;
            const std::optional<bool> both = trials.marking_lossless(scheme);
            if (!both || *both) return first && !both ? first : scheme;
            if (!first) first = std::move(scheme);
        }
        if (first) return first;
    }
    exhaustive = true;
    return std::nullopt;
}

}  // namespace

std::optional<Repair> find_repair(const ColumnForm& form, std::uint64_t work_budget) {
    if ((form.rows.size() + 1) * std::max<std::size_t>(form.columns, 1) > repair_cell_limit) return std::nullopt;
    Trials trials(form, work_budget);
    Repair repair;
    std::optional<Columns> shrunk = drop_while_holding(
        columns_below(form.columns), [&](const Columns& rest) { return trials.full_chase_lossless(rest); });
    if (!shrunk) return std::nullopt;
    repair.add_scheme = std::move(*shrunk);
    bool exhaustive = false;
    if (auto smallest = smallest_scheme(trials, repair.add_scheme.size(), exhaustive)) {
        repair.add_scheme = std::move(*smallest);
    }
    repair.smallest = exhaustive;
    // The marking test's search has a budget of its own, so a long search for the
    // smallest scheme does not leave the repair without the marking test's word.
    Trials marking(form, work_budget);
    const std::optional<bool> agrees = marking.marking_lossless(repair.add_scheme);
    if (!agrees) return std::nullopt;
    repair.marking_lossless = *agrees;
    if (!repair.marking_lossless) {
        repair.marking_scheme = drop_while_holding(columns_below(form.columns),
                                                   [&](const Columns& rest) { return marking.marking_lossless(rest); });
        if (!repair.marking_scheme) return std::nullopt;
    }
    return repair;
}

}  // namespace lossless
