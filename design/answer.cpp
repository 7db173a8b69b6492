/*
 * Judges a parsed answer about keys, cover, normal forms and decomposition against the problem and
 * its finished design review. check_answer moves the answer's parts into the result, and a Checker
 * then walks the sections and appends findings to it. Claimed keys and dependencies are collected
 * while their items are visited, because missed keys, extraneous names and redundancy can be
 * judged only against the whole section. Closures run under a work budget, and a question that
 * runs out of it is left without a right or wrong verdict.
 */
#include "design/answer.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>

#include "base/sorted_distinct.h"
#include "design/all_closures.h"
#include "design/preservation.h"
#include "design/review_internal.h"
#include "design/scheme_review_internal.h"
#include "tableau/closure.h"
#include "tableau/full_chase.h"
#include "tableau/tableau.h"

namespace lossless {

namespace {

using design_internal::AllClosures;
using design_internal::Meter;
using design_internal::relation_columns;
using design_internal::review_target;

// The columns of `scheme` (ascending) that `of` (ascending) lacks.
Columns lacking(const Columns& of, const Columns& scheme) {
    Columns out;
    std::set_difference(scheme.begin(), scheme.end(), of.begin(), of.end(), std::back_inserter(out));
    return out;
}

// Made for one check: it gathers claims as it goes and keeps references to the names and the
// review, which must outlive it.
class Checker {
public:
    Checker(const Problem& problem, const AllNames& names, const DesignReview& review, std::uint64_t budget)
        : names_(names),
          review_(review),
          relation_(relation_columns(names)),
          engine_(names.form.columns, names.form.lhs, names.form.rhs) {
        // Written names are looked up here, including those no scheme lists, so such a name
        // resolves to a column and is told apart from an unknown one.
        for (std::uint32_t c = 0; c < names.form.columns; ++c)
            column_of_.emplace(problem.name(name_of(problem, names, c)), c);
        engine_.stop_at(budget);
        budget_ = budget;
    }

    // Section by section, in the order each first appears, each claim and then what the
    // section as a whole misses: a heading with no line under it claims there is nothing.
    void check(AnswerCheck& out) {
        check_ = &out;
        for (const AnswerSection section : out.sections) {
            if (section == AnswerSection::decomposition) {
                check_decomposition();
                continue;
            }
            // The items of this section are visited first, so that the steps after the loop see
            // its full set of claims.
            for (std::size_t k = 0; k < out.items.size(); ++k) {
                if (out.items[k].section != section) continue;
                if (section == AnswerSection::keys) check_key(k);
                if (section == AnswerSection::cover) check_claimed(k);
                if (section == AnswerSection::normal_form) check_normal_form(k);
            }
            if (section == AnswerSection::keys) missed_keys();
            if (section == AnswerSection::cover) problem_implied();
        }
    }

private:
    // The columns of `names`, ascending and distinct; false with the finding's unknown
    // names (and verdict) set when some name is not the problem's.
    bool resolve(const std::vector<std::string>& written, Columns& columns, AnswerFinding& finding) {
        // Unknown names pile up in the finding, each listed once. A second call on the same
        // finding therefore returns false if an earlier one met an unknown name, even when its own
        // names are all known.
        for (const std::string& name : written) {
            const auto found = column_of_.find(name);
            if (found == column_of_.end()) {
                if (std::find(finding.unknown.begin(), finding.unknown.end(), name) == finding.unknown.end())
                    finding.unknown.push_back(name);
            } else {
                columns.push_back(found->second);
            }
        }
        // Ascending and distinct columns are what holds, lacking and the comparisons of whole keys
        // and schemes depend on.
        sort_distinct(columns);
        if (finding.unknown.empty()) return true;
        finding.verdict = AnswerVerdict::wrong;
        finding.reason = AnswerReason::unknown_names;
        return false;
    }

    // False, with `finding` marked wrong, when `columns` holds names no scheme lists.
    bool in_relation(const Columns& columns, AnswerFinding& finding) {
        // Columns from relation upwards belong to names no scheme lists: with a relation of 5,
        // column 6 is reported as missing from it.
        for (std::uint32_t c : columns) {
            if (c >= names_.relation) finding.missing.push_back(c);
        }
        if (finding.missing.empty()) return true;
        finding.verdict = AnswerVerdict::wrong;
        finding.reason = AnswerReason::outside_relation;
        return false;
    }

    // The closure of `of` under `engine`, ascending; nothing when the budget ran out.
    std::optional<Columns> closure(ClosureEngine& engine, const Columns& of) {
        engine.close(of);
        // A closure cut short may lack columns, so it is not handed out; callers must not read the
        // empty result as a failed test.
        if (engine.cut_short()) return std::nullopt;
        Columns out = engine.order();
        std::sort(out.begin(), out.end());
        return out;
    }

    // Both lists must be ascending. An empty `wanted` is held by any closure.
    static bool holds(const Columns& closure, const Columns& wanted) {
        return std::includes(closure.begin(), closure.end(), wanted.begin(), wanted.end());
    }

    // The reference points into the findings vector, so it must not be used after the next add,
    // which may move the elements.
    AnswerFinding& add(AnswerSection section, std::optional<std::size_t> item) {
        check_->findings.push_back({});
        AnswerFinding& finding = check_->findings.back();
        finding.section = section;
        finding.item = item;
        return finding;
    }

    // First tests that the closure covers the relation, then drops one name at a time. Single
    // removals are enough, because a larger set never has a smaller closure: if some smaller part
    // were a key, a set with one name removed would cover the relation too. With relation AB and
    // A->B, the claim AB fails when B is dropped, since A still gives both, and B is the name
    // reported.
    void check_key(std::size_t k) {
        AnswerFinding& f = add(AnswerSection::keys, k);
        if (!resolve(check_->items[k].names, f.columns, f) || !in_relation(f.columns, f)) return;
        // Recorded before it is judged, so a claim whose closure runs out of budget is not also
        // reported as missed.
        claimed_keys_.push_back(f.columns);
        const std::optional<Columns> whole = closure(engine_, f.columns);
        if (!whole) return;
        if (!holds(*whole, relation_)) {
            f.verdict = AnswerVerdict::wrong;
            f.reason = AnswerReason::not_superkey;
            f.closure = *whole;
            f.missing = lacking(*whole, relation_);
            return;
        }
        for (std::size_t at = 0; at < f.columns.size(); ++at) {
            Columns rest = f.columns;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(at));
            const std::optional<Columns> smaller = closure(engine_, rest);
            if (!smaller) return;
            if (holds(*smaller, relation_)) {
                f.verdict = AnswerVerdict::wrong;
                f.reason = AnswerReason::not_minimal;
                f.name = f.columns[at];
                return;
            }
        }
        f.verdict = AnswerVerdict::right;
        f.reason = AnswerReason::key;
    }

    // A key the review found and the answer lacks is a miss even if the review's search was cut
    // short. That nothing was missed is stated only when the search ran to its end; otherwise the
    // finding gets no verdict here.
    void missed_keys() {
        AnswerFinding& f = add(AnswerSection::keys, std::nullopt);
        for (const Columns& key : review_.relation.keys) {
            if (std::find(claimed_keys_.begin(), claimed_keys_.end(), key) == claimed_keys_.end())
                f.keys.push_back(key);
        }
        if (!f.keys.empty()) {
            f.verdict = AnswerVerdict::wrong;
            f.reason = AnswerReason::keys_missed;
        } else if (review_.relation.cut_short == CutShort::no) {
            f.verdict = AnswerVerdict::right;
            f.reason = AnswerReason::no_key_missed;
        }
    }

    // Keeps the claimed dependencies that name only the problem's names, for closures
    // under them.
    void check_claimed(std::size_t k) {
        AnswerFinding& f = add(AnswerSection::cover, k);
        const AnswerItem& item = check_->items[k];
        Columns lhs, rhs;
        const bool known = resolve(item.names, lhs, f);
        // Both sides are resolved before this test, so the finding names the unknown names of the
        // left and the right together.
        if (!resolve(item.rhs, rhs, f) || !known) return;
        f.dependency = FunctionalDependency{lhs, rhs};
        f.columns = lhs;
        Columns copy = lhs;
        add_distinct(claims_lhs_, copy);
        copy = rhs;
        add_distinct(claims_rhs_, copy);
        // Entry i of claimed_ matches list i of claims_lhs_ and claims_rhs_. An index is stored
        // because later findings may move the vector's elements.
        claimed_.push_back(check_->findings.size() - 1);
    }

    // Judges each claimed dependency once all are known: extraneous names and redundant
    // dependencies are judged among all the claims.
    void judge_claimed() {
        // An existing claims engine means the claims were judged already. Without usable claims no
        // engine is made, and problem_implied supplies an empty one.
        if (claims_engine_ || claimed_.empty()) return;
        claims_engine_.emplace(names_.form.columns, claims_lhs_, claims_rhs_);
        claims_engine_->stop_at(budget_);
        for (std::size_t at = 0; at < claimed_.size(); ++at) judge_claim(at);
    }

    // The tests run in order and the first failure is the one reported: not implied by the
    // problem, several names on the right, an extraneous name on the left, redundant. The first
    // uses the problem's dependencies, the last two the claims themselves.
    void judge_claim(std::size_t at) {
        AnswerFinding& f = check_->findings[claimed_[at]];
        const FunctionalDependency& d = *f.dependency;
        const std::optional<Columns> implied = closure(engine_, d.lhs);
        if (!implied) return;
        if (!holds(*implied, d.rhs)) {
            f.verdict = AnswerVerdict::wrong;
            f.reason = AnswerReason::not_implied;
            f.closure = *implied;
            f.missing = lacking(*implied, d.rhs);
            return;
        }
        // Provisional: the exits for several names on the right, an extraneous name and redundancy
        // set only the reason. The other exits below must overwrite this verdict.
        f.verdict = AnswerVerdict::wrong;
        if (d.rhs.size() != 1) {
            f.reason = AnswerReason::several_right;
            return;
        }
        ClosureEngine& claims = *claims_engine_;
        // With the claims A->B and AB->C, dropping A leaves B, which gives nothing more. Dropping
        // B leaves A, whose closure is ABC, so B is extraneous.
        for (std::size_t k = 0; k < d.lhs.size(); ++k) {
            Columns rest = d.lhs;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
            const std::optional<Columns> smaller = closure(claims, rest);
            if (!smaller) return not_decided(f);
            if (holds(*smaller, d.rhs)) {
                f.reason = AnswerReason::extraneous;
                f.name = d.lhs[k];
                f.closure = *smaller;
                return;
            }
        }
        // The claim is switched off, since it would otherwise prove itself, and switched on again
        // before any return so that later claims are judged among all. With A->B, B->C and A->C,
        // the third is redundant: A still reaches C through B. A claim written twice is redundant
        // both times, each copy standing in for the other.
        claims.set_active(at, false);
        const std::optional<Columns> others = closure(claims, d.lhs);
        claims.set_active(at, true);
        if (!others) return not_decided(f);
        if (holds(*others, d.rhs)) {
            f.reason = AnswerReason::redundant;
            f.closure = *others;
            return;
        }
        f.verdict = AnswerVerdict::right;
        f.reason = AnswerReason::in_cover;
    }

    // Needed because judge_claim has already set the verdict to wrong when it runs out of budget.
    static void not_decided(AnswerFinding& f) {
        f.verdict = AnswerVerdict::not_decided;
        f.reason = AnswerReason::cut_short;
    }

    // Each of the problem's dependencies the claims do not imply, or one finding that
    // they imply them all.
    void problem_implied() {
        judge_claimed();
        std::optional<ClosureEngine> empty;
        // With no usable claims a closure is just its starting columns, so each dependency of the
        // problem with something new on the right is reported.
        if (!claims_engine_) empty.emplace(names_.form.columns, claims_lhs_, claims_rhs_);
        ClosureEngine& claims = claims_engine_ ? *claims_engine_ : *empty;
        const ColumnForm& form = names_.form;
        bool all = true;
        for (std::size_t k = 0; k < form.lhs.size(); ++k) {
            const Columns lhs(form.lhs[k].begin(), form.lhs[k].end());
            const Columns rhs(form.rhs[k].begin(), form.rhs[k].end());
            const std::optional<Columns> under = closure(claims, lhs);
            // Running out of budget ends the section with one finding without a verdict.
            // Dependencies already reported stay reported, and equivalence is not stated.
            if (!under) {
                add(AnswerSection::cover, std::nullopt);
                return;
            }
            if (holds(*under, rhs)) continue;
            all = false;
            AnswerFinding& f = add(AnswerSection::cover, std::nullopt);
            f.verdict = AnswerVerdict::wrong;
            f.reason = AnswerReason::problem_not_implied;
            f.problem_dependency = k;
            f.columns = lhs;
            f.closure = *under;
            f.missing = lacking(*under, rhs);
        }
        if (!all) return;
        AnswerFinding& f = add(AnswerSection::cover, std::nullopt);
        f.verdict = AnswerVerdict::right;
        f.reason = AnswerReason::equivalent;
    }

    // Built at the first scheme that needs its own review and then shared, so closures kept for
    // one scheme serve the next. The cover is set before anyone can use it.
    AllClosures& all() {
        if (!all_) {
            all_.emplace(names_.form, ReviewBudget{}.base_closure);
            all_->set_cover(review_.cover);
        }
        return *all_;
    }

    // The review of `scheme`: the relation's when it is the relation.
    SchemeReview review_of(const Columns& scheme) {
        if (scheme == relation_) return review_.relation;
        // Each scheme gets a fresh allowance, so a costly one does not use up the work of those
        // after it.
        Meter meter{ReviewBudget{}.scheme};
        return review_target(scheme, names_, all(), review_.cover, meter).review;
    }

    void check_normal_form(std::size_t k) {
        AnswerFinding& f = add(AnswerSection::normal_form, k);
        const AnswerItem& item = check_->items[k];
        f.claimed = item.form;
        // A claim that names no scheme is about the whole relation.
        if (item.names.empty()) {
            f.columns = relation_;
        } else if (!resolve(item.names, f.columns, f) || !in_relation(f.columns, f)) {
            return;
        }
        const SchemeReview judged = review_of(f.columns);
        f.actual = judged.normal_form;
        f.violation = judged.violation;
        // If the review could not settle the normal form, there is nothing to compare with the
        // claim, and the finding keeps the verdict it was made with.
        if (!f.actual) return;
        f.reason = AnswerReason::normal_form;
        f.verdict = *f.actual == f.claimed ? AnswerVerdict::right : AnswerVerdict::wrong;
    }

    // The decomposition, all its lines together, judged as one item at its first line.
    void check_decomposition() {
        std::optional<std::size_t> first;
        std::vector<const AnswerItem*> lines;
        for (std::size_t k = 0; k < check_->items.size(); ++k) {
            if (check_->items[k].section != AnswerSection::decomposition) continue;
            if (!first) first = k;
            lines.push_back(&check_->items[k]);
        }
        // A heading without lines adds no finding, unlike the keys and cover sections.
        if (!first) return;
        AnswerFinding& f = add(AnswerSection::decomposition, first);
        for (const AnswerItem* line : lines) {
            Columns scheme;
            // The result is ignored on purpose: every line is resolved first, so that the one
            // finding collects the unknown names of all the lines.
            resolve(line->names, scheme, f);
            f.schemes.push_back(std::move(scheme));
        }
        if (!f.unknown.empty()) {
            f.verdict = AnswerVerdict::wrong;
            f.reason = AnswerReason::unknown_names;
            return;
        }
        judge_decomposition(f);
    }

    // The schemes together must list exactly the relation's columns before losslessness is tested.
    // For relation columns 0 to 2 and the schemes {0,1} and {1,3}, column 2 is missing and 3 is
    // extra, so the finding is wrong without a chase. The verdict itself rests on the full chase
    // alone; lost dependencies, the marking test and the normal forms are added as information.
    void judge_decomposition(AnswerFinding& f) {
        Columns listed;
        for (const Columns& scheme : f.schemes) listed.insert(listed.end(), scheme.begin(), scheme.end());
        sort_distinct(listed);
        f.missing = lacking(listed, relation_);
        for (std::uint32_t c : listed) {
            if (c >= names_.relation) f.extra.push_back(c);
        }
        if (!f.missing.empty() || !f.extra.empty()) {
            f.verdict = AnswerVerdict::wrong;
            f.reason = AnswerReason::other_names;
            return;
        }
        // The problem's dependencies as lossless tests them: those on the schemes' names.
        const ColumnForm& every = names_.form;
        ColumnForm form;
        form.columns = names_.relation;
        for (Columns scheme : f.schemes) add_distinct(form.rows, scheme);
        for (std::size_t k = 0; k < every.lhs.size(); ++k) {
            const auto inside = [&](std::span<const std::uint32_t> side) {
                return std::all_of(side.begin(), side.end(), [&](std::uint32_t c) { return c < names_.relation; });
            };
            // The form has only the relation's columns, so a dependency with an outside name on
            // either side cannot be expressed in it and is left out.
            if (!inside(every.lhs[k]) || !inside(every.rhs[k])) continue;
            for (std::uint32_t c : every.lhs[k]) form.lhs.add(c);
            form.lhs.end_list();
            for (std::uint32_t c : every.rhs[k]) form.rhs.add(c);
            form.rhs.end_list();
            // Skipping shifts positions, so the original index is kept: if dependency 1 of 0 to 2
            // is left out, the two that remain carry 0 and 2.
            form.dependency.push_back(k);
        }
        const Preservation preservation = check_preservation(form);
        // Copied only from a finished test, so an absent value means undecided and an empty list
        // means nothing was lost.
        if (!is_cut_short(preservation.cut_short)) f.lost = preservation.lost;
        f.marking = has_full_row(marking_test(form, Until::full_row));
        const FullChaseVerdict full = full_chase_verdict(form);
        if (!is_cut_short(full.cut_short)) f.full = full.full_row.has_value();
        // One review per scheme, in the order of f.schemes, so the two lists match by position.
        for (const Columns& scheme : f.schemes) f.forms.push_back(review_of(scheme));
        // The full chase was cut short, so no verdict is set, whatever the marking test found.
        if (!f.full) return;
        f.reason = AnswerReason::decomposition;
        f.verdict = *f.full ? AnswerVerdict::right : AnswerVerdict::wrong;
    }

    const AllNames& names_;
    const DesignReview& review_;
    const Columns relation_;
    ClosureEngine engine_;  // under every dependency of the problem
    std::uint64_t budget_ = 0;
    std::unordered_map<std::string_view, std::uint32_t> column_of_;
    AnswerCheck* check_ = nullptr;
    std::vector<Columns> claimed_keys_;
    IdLists claims_lhs_, claims_rhs_;
    std::vector<std::size_t> claimed_;  // per claimed dependency: its finding
    // Made from the claim lists once they are complete; its presence also tells judge_claimed that
    // the work is done.
    std::optional<ClosureEngine> claims_engine_;
    std::optional<AllClosures> all_;
};

}  // namespace

std::size_t AnswerCheck::count(AnswerVerdict verdict) const {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [&](const AnswerFinding& f) { return f.verdict == verdict; }));
}

AnswerCheck check_answer(const Problem& problem, const AllNames& names, const DesignReview& review, ParsedAnswer answer,
                         std::uint64_t work_budget) {
    AnswerCheck check;
    check.sections = std::move(answer.sections);
    check.items = std::move(answer.items);
    check.notes = std::move(answer.notes);
    // The Checker keeps a pointer to `check` during this call and writes the findings straight
    // into it; it is gone before `check` is returned.
    Checker(problem, names, review, work_budget).check(check);
    return check;
}

}  // namespace lossless
