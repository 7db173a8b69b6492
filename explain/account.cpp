/*
 * Gathers everything the explanation shows about a problem: the marking test, the full chase,
 * their traces, a diagnosis, the design review and any closures asked for. compute_account runs
 * the parts in order, because the full chase takes the row the marking test filled as a hint and
 * diagnose reads the results of both. The size of the problem decides how much is kept: a detailed
 * account stores marks, symbols and steps, a diagnosable form keeps its tableaux in Computed, and
 * a larger one gets verdicts only. Work that runs out of budget is recorded as cut short instead
 * of failing.
 */
#include "explain/account.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tableau/closure.h"
#include "tableau/full_chase.h"
#include "tableau/tableau.h"

namespace lossless {

namespace {

// What the account computes once and its diagnosis reads again: the fast marking
// test's tableau (when it ran to the end) and the full chase.
struct Computed {
    std::optional<Tableau> marking;
    std::optional<FullChase> full;
};

// Follows the marking test pass by pass while the budget lasts; the final marks then
// come from the fast test, which marks the same cells.
void follow_marking_test(Account& account, const Problem& problem, const ColumnForm& form, Computed& computed) {
    // The traced run and the fast test are alternatives: computed.marking is filled here only when
    // the trace was cut short. Either way marked_after ends up complete, although the steps may
    // stop early.
    marking::Steps run = marking::run(problem, steps_work_budget);
    account.marked_before = marking::starting_marks(problem);
    account.marking.steps = std::move(run.steps);
    account.marking.steps_cut_short = run.cut_short;
    if (!is_cut_short(run.cut_short)) {
        account.marked_after = std::move(run.marked);
    } else {
        computed.marking = marking_test(form, Until::no_change);
        account.marked_after.assign(form.rows.size(), std::vector<char>(form.columns, 0));
        for (std::size_t r = 0; r < form.rows.size(); ++r) {
            for (std::uint32_t c : marked_columns(*computed.marking, static_cast<std::uint32_t>(r)))
                account.marked_after[r][c] = 1;
        }
    }
    // Stops at the first row with every cell marked. With no columns, all_of holds for an empty
    // row, so row 0 counts as full.
    for (std::size_t r = 0; r < account.marked_after.size() && !account.marking.full_row; ++r) {
        const auto& row = account.marked_after[r];
        if (std::all_of(row.begin(), row.end(), [](char marked) { return marked != 0; })) account.marking.full_row = r;
    }
}

// The full chase step by step, while the budget lasts.
void follow_full_chase(Account& account, const ColumnForm& form) {
    textbook::Chase chase = textbook::run(form, steps_work_budget);
    // The chase numbers dependencies by their place in `form`; form.dependency turns that into the
    // number recorded there. Without this a step could name the wrong dependency.
    for (textbook::Step& step : chase.steps) step.dependency = form.dependency[step.dependency];
    account.full.steps = std::move(chase.steps);
    account.full.steps_cut_short = chase.cut_short;
}

// Whether the tableau is small enough for a diagnosis.
bool diagnosable(const ColumnForm& form) {
    // Counting at least one column keeps the product from being zero: 9 rows without columns count
    // as 10 cells, so the limit still bounds the number of rows.
    return (form.rows.size() + 1) * std::max<std::size_t>(form.columns, 1) <= repair_cell_limit;
}

// The full chase's tableau when the account shows it or a diagnosis reads it again,
// else only its verdict.
void run_full_chase(Account& account, const ColumnForm& form, Computed& computed) {
    if (!account.detailed && !diagnosable(form)) {
        // A row the marking test fills is filled by the full chase too.
        const FullChaseVerdict verdict = full_chase_verdict(form, full_chase_work_budget, account.marking.full_row);
        account.full.cut_short = verdict.cut_short;
        account.full.full_row = verdict.full_row;
        return;
    }
    computed.full = full_chase(form);
    const FullChase& chased = *computed.full;
    if (is_cut_short(chased.cut_short)) {
        account.full.cut_short = chased.cut_short;
        return;
    }
    // Reached only when the chase ran to its end; a chase cut short leaves full_row unset, so that
    // no verdict is read from an unfinished tableau.
    account.full.full_row = first_distinguished_row(chased);
    if (!account.detailed) return;
    // An empty entry stands for the distinguished symbol; otherwise the entry holds the row that
    // symbol_row gives.
    account.full.symbols.assign(form.rows.size(), std::vector<std::optional<std::size_t>>(form.columns));
    for (std::size_t r = 0; r < form.rows.size(); ++r) {
        for (std::size_t c = 0; c < form.columns; ++c) account.full.symbols[r][c] = symbol_row(chased, r, c);
    }
}

// The row with the most cells for which `distinguished(row, column)` holds.
template <typename Distinguished>
ClosestRow closest_row(const ColumnForm& form, Distinguished distinguished) {
    // A later row wins only with a strictly higher count, so the first of equals is kept: counts
    // 2, 3, 3 choose row 1. The missing columns are collected in a second pass, once the winner is
    // known. diagnose returns before calling this when there are no rows.
    ClosestRow best{0, {}};
    std::size_t best_count = 0;
    for (std::size_t r = 0; r < form.rows.size(); ++r) {
        std::size_t count = 0;
        for (std::uint32_t c = 0; c < form.columns; ++c) count += distinguished(r, c) ? 1 : 0;
        if (r == 0 || count > best_count) {
            best = {r, {}};
            best_count = count;
        }
    }
    for (std::uint32_t c = 0; c < form.columns; ++c) {
        if (!distinguished(best.row, c)) best.lacks.push_back(c);
    }
    return best;
}

// The dependencies with every right side split into single names.
ColumnForm split_right_sides(const ColumnForm& form) {
    // A->BC becomes A->B and A->C, both carrying the number of the original dependency. The rows
    // stay as they are, and a dependency with an empty right side disappears.
    ColumnForm split;
    split.columns = form.columns;
    split.rows = form.rows;
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        for (const std::uint32_t y : form.rhs[k]) {
            for (const std::uint32_t x : form.lhs[k]) split.lhs.add(x);
            split.lhs.end_list();
            split.rhs.add(y);
            split.rhs.end_list();
            split.dependency.push_back(form.dependency[k]);
        }
    }
    return split;
}

// Looks for what the marking test cannot record, since it knows a cell only as marked or not: a
// chase step that makes two symbols equal without making them distinguished. The step stays unset
// when the trace holds none, as when the account is not detailed and has no steps. Separately,
// split_agrees tells whether the marking test fills a row once the right sides are split.
Divergence find_divergence(const Account& account, const ColumnForm& form) {
    Divergence d;
    using textbook::distinguished;
    const auto makes_b_equal = [](const textbook::Step& step) {
        return std::any_of(step.changes.begin(), step.changes.end(),
                           [](const textbook::Change& c) { return c.to != distinguished; });
    };
    const auto first = std::find_if(account.full.steps.begin(), account.full.steps.end(), makes_b_equal);
    if (first != account.full.steps.end()) d.step = static_cast<std::size_t>(first - account.full.steps.begin());
    d.split_agrees = has_full_row(marking_test(split_right_sides(form), Until::full_row));
    return d;
}

// Each name no scheme lists paired with the scheme name it matches but for ASCII case;
// nothing unless every one has such a twin.
std::vector<std::pair<NameId, NameId>> case_twins(const Problem& problem, const AllNames& names) {
    // Folds A to Z by hand, so the result does not depend on the locale and bytes outside ASCII
    // stay unchanged.
    const auto folded = [](std::string_view name) {
        std::string out(name);
        for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return out;
    };
    std::unordered_map<std::string, NameId> scheme_name;
    // When two scheme names fold to the same text, emplace keeps the one that comes first in the
    // universe.
    for (const NameId id : problem.universe) scheme_name.emplace(folded(problem.name(id)), id);
    std::vector<std::pair<NameId, NameId>> twins;
    for (const NameId id : names.outside) {
        const auto found = scheme_name.find(folded(problem.name(id)));
        // One name without a twin discards the pairs found so far, so callers can read a list that
        // is not empty as a case mix-up throughout.
        if (found == scheme_name.end()) return {};
        twins.emplace_back(id, found->second);
    }
    return twins;
}

OutsideReading read_outside(const Problem& problem, const AllNames& names) {
    OutsideReading reading;
    reading.case_twins = case_twins(problem, names);
    const ColumnForm& form = names.form;
    // Both engines hold the same dependencies, but `inside` has those that touch an outside name
    // switched off. What `all` reaches and `inside` does not is therefore owed to outside names.
    // With A->X and X->B, where X is outside, {A} reaches B in `all` only, so B is gained.
    ClosureEngine all(form.columns, form.lhs, form.rhs);
    ClosureEngine inside(form.columns, form.lhs, form.rhs);
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        const auto out = [&](std::uint32_t c) { return c >= names.relation; };
        const auto lhs = form.lhs[k];
        const auto rhs = form.rhs[k];
        if (std::any_of(lhs.begin(), lhs.end(), out) || std::any_of(rhs.begin(), rhs.end(), out)) {
            inside.set_active(k, false);
        }
    }
    // From each left side of the schemes' names that leads outside, until the budget is spent.
    const auto outside = [&](std::uint32_t c) { return c >= names.relation; };
    std::set<Columns> seen;
    // The budget is checked before each left side, so the last pair of closures may run past it.
    for (std::size_t k = 0; k < form.lhs.size() && all.work() + inside.work() < outside_work_budget; ++k) {
        const Columns lhs(form.lhs[k].begin(), form.lhs[k].end());
        const auto rhs = form.rhs[k];
        // The insertion into `seen` comes last, so a left side is recorded only when it passes the
        // other tests. Recording it earlier would let A->B hide a later A->X that leads outside.
        if (std::any_of(lhs.begin(), lhs.end(), outside) || std::none_of(rhs.begin(), rhs.end(), outside) ||
            !seen.insert(lhs).second)
            continue;
        all.close(lhs);
        inside.close(lhs);
        Columns gained;
        for (const std::uint32_t c : all.order()) {
            if (c < names.relation && !inside.reached(c)) gained.push_back(c);
        }
        std::sort(gained.begin(), gained.end());
        if (!gained.empty()) reading.implied.push_back({lhs, std::move(gained)});
    }
    // This tableau has columns for the outside names too, but only the first names.relation
    // columns decide: a row counts as full even if its outside cells are not distinguished. A
    // chase cut short sets no verdict.
    const FullChase chased = full_chase(form);
    if (!is_cut_short(chased.cut_short)) {
        reading.full_lossless = false;
        for (std::size_t r = 0; r < form.rows.size() && !*reading.full_lossless; ++r) {
            bool all_distinguished = true;
            for (std::uint32_t c = 0; c < names.relation && all_distinguished; ++c) {
                all_distinguished = !symbol_row(chased, r, c).has_value();
            }
            reading.full_lossless = all_distinguished;
        }
    }
    return reading;
}

void diagnose(Account& account, const Problem& problem, const AllNames& names, const ColumnForm& form,
              const Computed& computed) {
    // This has three states. An undecided chase counts as agreeing in the early return below, and
    // it matches neither comparison further down, so it yields no divergence, closest row or
    // repair.
    const std::optional<bool> full_lossless = account.full.lossless();
    if (!diagnosable(form) || form.rows.size() == 0 || (account.marking.lossless() && full_lossless.value_or(true)))
        return;
    Diagnosis& d = account.diagnosis;
    if (!names.outside.empty()) d.outside = read_outside(problem, names);
    // The two sources of marks follow the branches of compute_account: a detailed account has
    // marked_after, while a smaller record has only the tableau of the fast test.
    if (!account.marking.lossless() && account.detailed) {
        d.marking = closest_row(form, [&](std::size_t r, std::uint32_t c) { return account.marked_after[r][c] != 0; });
    } else if (!account.marking.lossless()) {
        // No row is full, so the fast test ran to the end.
        const Tableau& tableau = *computed.marking;
        d.marking = closest_row(
            form, [&](std::size_t r, std::uint32_t c) { return is_marked(tableau, static_cast<std::uint32_t>(r), c); });
    }
    if (full_lossless == true && !account.marking.lossless()) d.divergence = find_divergence(account, form);
    if (full_lossless == false) {
        // This is set, because a diagnosable form does not take the verdict-only branch of
        // run_full_chase and its tableau is not reset afterwards.
        const FullChase& chased = *computed.full;
        d.full = closest_row(form, [&](std::size_t r, std::uint32_t c) { return !symbol_row(chased, r, c); });
        // A case mix-up is a typo to fix, not a decomposition to repair.
        if (!d.outside || d.outside->case_twins.empty()) d.repair = find_repair(form);
    }
    d.keys = candidate_keys(form);
}

std::vector<ClosureAccount> take_closures(const Problem& problem, const AllNames& names,
                                          std::span<const std::vector<std::string>> asked) {
    std::vector<ClosureAccount> closures;
    if (asked.empty()) return closures;
    std::unordered_map<std::string_view, NameId> id_of;
    for (NameId id = 0; id < problem.names.size(); ++id) id_of.emplace(problem.name(id), id);
    // Starts with no column for any name, so a name that the problem mentions but that has no
    // column is reported as unknown, just like one that never occurs.
    std::vector<std::uint32_t> column_of(problem.names.size(), Problem::no_column);
    for (std::uint32_t c = 0; c < names.form.columns; ++c) column_of[name_of(problem, names, c)] = c;
    for (const std::vector<std::string>& list : asked) {
        ClosureAccount account{list, {}, std::nullopt};
        Columns of;
        for (const std::string& name : list) {
            const auto found = id_of.find(name);
            if (found == id_of.end() || column_of[found->second] == Problem::no_column) {
                account.unknown.push_back(name);
            } else {
                of.push_back(column_of[found->second]);
            }
        }
        // One unknown name withholds the whole closure: asking for A,Z without a Z gives unknown
        // {Z} and no steps, rather than the closure of A alone.
        if (account.unknown.empty()) account.closure = closure_steps(names, std::move(of), closure_work_budget);
        closures.push_back(std::move(account));
    }
    return closures;
}

}  // namespace

// Sorts by place in the display order, not by column number: with places 2, 0, 1 the columns
// {0,1,2} come back as {1,2,0}. Every column passed in must have an entry in column_place.
Columns in_column_order(const Account& account, Columns columns) {
    const std::vector<std::uint32_t>& place = account.column_place;
    std::sort(columns.begin(), columns.end(), [&](std::uint32_t a, std::uint32_t b) { return place[a] < place[b]; });
    return columns;
}

Account compute_account(const Problem& problem, Detail detail, std::span<const std::vector<std::string>> closures) {
    Account account;
    const std::size_t rows = problem.schemes.size();
    const std::size_t columns = problem.universe.size();
    // Dividing the limit avoids an overflow in rows * columns and gives the same answer: with a
    // limit of 100 and 30 columns, 3 rows pass (90 cells) and 4 do not (120). The test for zero
    // columns comes first to prevent a division by zero.
    account.detailed = detail == Detail::full ? columns == 0 || rows <= full_detail_cell_limit / columns
                                              : rows <= explain_max_rows && columns <= explain_max_columns;
    const ColumnForm form = column_form(problem);
    Computed computed;
    if (account.detailed) {
        follow_marking_test(account, problem, form, computed);
        account.marking.verdict = is_lossless(problem);
    } else if (diagnosable(form)) {
        // Stops at the first full row. If no row fills, the tableau is final, which diagnose
        // relies on when it looks for the closest row.
        computed.marking = marking_test(form, Until::full_row);
        account.marking.full_row = first_full_row(*computed.marking);
        account.marking.verdict = is_lossless(problem);
    } else {
        // Only a diagnosis reads the tableau again: a large one needs only the verdict.
        account.marking.full_row = verdict_row(problem);
        account.marking.verdict = account.marking.full_row.has_value();
    }
    // A tableau too large to diagnose is released before the full chase builds its own, so the two
    // are not held in memory together.
    if (!diagnosable(form)) computed.marking.reset();
    run_full_chase(account, form, computed);
    if (!diagnosable(form)) computed.full.reset();
    // Must come before diagnose, which searches these steps for the divergence.
    if (account.detailed) follow_full_chase(account, form);
    account.preservation = check_preservation(form);
    account.redundant = redundant_schemes(form);
    account.unknown = unknown_names(problem);
    account.warnings = find_warnings(problem);
    account.column_order.resize(form.columns);
    std::iota(account.column_order.begin(), account.column_order.end(), 0U);
    // The order is the identity here, so it is its own inverse. Code that reorders column_order
    // must rebuild column_place to match, since in_column_order reads only the latter.
    account.column_place = account.column_order;
    // Unlike `form`, names.form also has columns for names outside the schemes. The design review
    // and the closures work on it, while the two tests above use `form`.
    const AllNames names = all_names(problem);
    diagnose(account, problem, names, form, computed);
    account.design = review_design(names);
    account.closures = take_closures(problem, names, closures);
    return account;
}

}  // namespace lossless
