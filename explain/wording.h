// Every word of the account, in one place: how names are escaped and how wide they
// show, the tableau's symbols, and each sentence the text and the JSON give (the page
// shows the JSON's). A sentence that the text breaks over lines holds '\n' where it
// breaks; the JSON gives it on one line (`one_line`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "explain/account.h"
#include "problem/problem.h"
#include "problem/warnings.h"
#include "tableau/marking_steps.h"
#include "tableau/textbook.h"

namespace lossless::wording {

// ---- Names ---------------------------------------------------------------------------

// A name as written, with bytes that are not printable UTF-8, invisible characters and
// the backslash escaped as \xHH, so that the output stays valid UTF-8 and a name cannot
// pass for another; the empty name is shown as "".
std::string display_name(std::string_view name);

// The same escapes, but the empty name stays empty: for JSON strings.
std::string json_name(std::string_view name);

// Columns a terminal gives `shown`, which is valid UTF-8 (display_name makes it so).
std::size_t display_width(std::string_view shown);

// Names joined by ",", as the problem writes them; "A,B->C" for dependency k.
std::string names(const Problem& problem, std::span<const NameId> ids);
std::string dependency(const Problem& problem, std::size_t k);
// Columns in the account's column order, joined by ",".
std::string columns(const Problem& problem, const Account& account, const Columns& unordered);

// The sentence with its line breaks made spaces.
std::string one_line(std::string sentence);
// The same, capitalized: how the JSON gives a sentence that the text starts mid-line.
std::string message(std::string sentence);

// "4,194,304": a count with its thousands separated.
std::string number(std::uint64_t count);

// "1 scheme", "2 schemes", "4,096 cells".
std::string plural(std::size_t count, const char* one, const char* many);

// ---- Symbols -------------------------------------------------------------------------

// A column's distinguished symbol: a marked cell.
inline constexpr std::string_view distinguished = "a";
// "bK": the symbol of row K's own (`row` from 0), an unmarked cell.
std::string own_symbol(std::size_t row);
std::string symbol(textbook::Symbol symbol);

// ---- Verdicts ------------------------------------------------------------------------

// "lossless" or "not lossless": the JSON's verdicts.
std::string_view verdict_word(bool lossless);
// The report's verdict, "veszteségmentes" or "nem veszteségmentes", in UTF-8.
std::string report_verdict(bool lossless);
// The report's verdict with its meaning in English.
std::string verdict(bool lossless);

// "Row 2 is fully marked." or "No row is fully marked."
std::string marking_outcome(std::optional<std::size_t> full_row);
// "Row 2 holds only distinguished symbols." or "No row holds only distinguished symbols."
std::string full_chase_outcome(std::optional<std::size_t> full_row);
// "Verdict of the marking test: ..." and of the full chase.
std::string marking_verdict_line(bool lossless);
std::string full_chase_verdict_line(bool lossless);
// The outcome after a label: "Marking test: row 2 is fully marked."
std::string labelled(std::string_view label, std::string outcome);
inline constexpr std::string_view marking_label = "Marking test";
inline constexpr std::string_view full_chase_label = "Full chase";

// Why the full chase gave no verdict, as a sentence.
std::string full_chase_stopped();
// The same, where the final tableau of the full chase would stand.
std::string full_chase_no_tableau();

// How the two verdicts compare, when the full chase gave one.
std::string comparison(bool marking, bool full);
// Names no scheme lists read as a textbook would (outside the relation, implying
// dependencies among the schemes' names), or as case typos; empty when it adds nothing.
std::string outside_reading(const Problem& problem, const Account& account, const OutsideReading& reading);
// Where only the full chase finds it lossless: the first step the marking test cannot
// take, and whether it agrees once right sides are split into single names.
std::string divergence(const Problem& problem, const Account& account, const Divergence& divergence);

// ---- Why the steps end early (the JSON's cut_short_reason) ---------------------------

std::string too_large_to_follow();
std::string marking_steps_cut_short_reason();
std::string full_chase_steps_cut_short_reason();
std::string full_chase_stopped_reason();

// ---- The problem as read -------------------------------------------------------------

// "3 schemes, 4 attributes, 2 dependencies."
std::string counts(const Problem& problem);
inline constexpr std::string_view problem_heading = "Problem as read:";
inline constexpr std::string_view warnings_heading = "Warnings (the file may not say what was meant):";
std::string no_schemes();
std::string no_dependencies();
std::string scheme_item(const Problem& problem, std::size_t row);
std::string dependency_item(const Problem& problem, std::size_t k);
std::string warning_item(const Warning& warning);
// "and 3 more rows"
std::string more(std::size_t count, const char* thing, const char* things);

// What a warning says, without its line number.
std::string warning_message(const Warning& warning);

// On names that dependencies use and no scheme lists: the first `shown` of them. The
// text gives it as a note.
inline constexpr std::size_t unknown_names_shown = 10;
std::string unknown_names(const Problem& problem, const std::vector<NameId>& unknown);
inline constexpr std::string_view note_label = "Note";

// ---- Tables and steps ----------------------------------------------------------------

std::string tableau_too_large(const Problem& problem);
std::string tableau_before_heading();
std::string marking_steps_heading();
std::string marking_after_heading();
std::string full_chase_steps_heading();
std::string full_chase_after_heading();
inline constexpr std::string_view no_rows = "(no rows)";

// Why the two rows of a step qualified: in the marking test, where the left side and
// each right-side name were marked; in the full chase, the symbols the rows share.
std::string marking_reason(const Problem& problem, const marking::Step& step);
std::string full_chase_reason(const Problem& problem, const textbook::Step& step);
// What a step did: "marks C in row 2, D in row 1"; "b2 := b1 in D; b3 := a in A".
std::string marking_effect(const Problem& problem, const marking::Step& step);
std::string full_chase_effect(const Problem& problem, const textbook::Step& step);
// A step: "pass 1, rows 1 and 2, A->D (reason): effect".
std::string step_line(const Problem& problem, std::size_t pass, std::size_t row_i, std::size_t row_j,
                      std::size_t dependency, const std::string& reason, const std::string& effect);
// The line after the steps: the pass that changed nothing, or why the list was cut short.
std::string marking_steps_end(bool cut_short, std::size_t last_pass, std::size_t steps);
std::string full_chase_steps_end(bool cut_short, std::size_t last_pass, std::size_t steps);

// ---- Diagnosis, preservation, redundancy ---------------------------------------------

// Why a test finds the decomposition lossy: the row that came closest.
std::string closest_row(const Problem& problem, const Account& account, std::string_view test,
                        const ClosestRow& closest);
inline constexpr std::string_view marking_test_name = "marking test";
inline constexpr std::string_view full_chase_name = "full chase";
std::string keys_heading(CutShort cut);
std::string repair(const Problem& problem, const Account& account, const Repair& repair);

std::string preservation_heading();
// The test's outcome in one sentence: not checked, nothing to check, all preserved, or
// how many were lost (the lost ones are items of their own).
std::string preservation_outcome(const Preservation& preservation);
std::string not_preserved_item(const Problem& problem, std::size_t k);

std::string redundancy_heading();
std::string no_redundant_schemes();
std::string redundant_item(const Problem& problem, const Redundancy& redundancy);
std::string redundant_count(std::size_t count);

// ---- The design review -----------------------------------------------------------------

// "BCNF", "3NF", "2NF" or "1NF".
std::string_view normal_form_name(NormalForm form);
// The rule behind a step of the minimal cover: "split", "trivial", "repeated",
// "extraneous" or "redundant".
std::string_view cover_rule_name(CoverRule rule);
// Why a dependency keeps a scheme from the next normal form up.
std::string_view violation_message(ViolationReason reason);
// Why a part of the review stopped before it was complete.
std::string_view review_cut_short_reason(CutShort cut);

// ---- The design review, as the text gives it ----------------------------------------

// Columns of the review joined by ",": the relation's in the account's column order,
// then the names no scheme lists, in order of first use; "{}" for none.
std::string review_columns(const Problem& problem, const Account& account, const Columns& columns);
std::string review_dependency(const Problem& problem, const Account& account, const FunctionalDependency& d);

std::string review_heading();

std::string closures_heading();
// "closure of A,B: A,B,C,D" (or the names the problem lacks), then each step:
// "dependency 1, A->B,C, adds B,C".
std::string closure_item(const Problem& problem, const Account& account, const ClosureAccount& closure);
std::string closure_step(const Problem& problem, const Account& account, const ClosureStep& step);

// The table of keys and normal forms: its heading, the header of its columns, the label
// of each line ("whole relation", "row 2 (A,B)"), its cells, and a count of the normal
// forms when a summary shows only the first rows.
std::string normal_forms_heading();
inline constexpr std::string_view scheme_header = "scheme";
inline constexpr std::string_view normal_form_header = "normal form";
inline constexpr std::string_view keys_header = "candidate keys";
std::string relation_label();
std::string row_label(const Problem& problem, std::size_t row);
// "BCNF", or "?" when the review was cut short before deciding.
std::string normal_form_cell(const SchemeReview& review);
// At most `keys_shown` keys, "A; B,C", then how many more.
inline constexpr std::size_t keys_shown = 4;
std::string keys_cell(const Problem& problem, const Account& account, const SchemeReview& review);
// Per normal form, how many of the schemes are in it, and how many were cut short.
std::string normal_form_counts(const DesignReview& review);
// For a scheme cut short (`row`, or the whole relation): "row 3 (A,B): cut short, as ...".
std::string scheme_cut_short(const Problem& problem, std::optional<std::size_t> row, const SchemeReview& review);

std::string violations_heading();
std::string projected_heading();
// Row `row`'s dependencies as its review found them, a few of them for a wide scheme.
std::string projected_item(const Problem& problem, const Account& account, std::size_t row, const SchemeReview& review);
// `all_decided`: every scheme's normal form was decided within the budget.
std::string no_violations(bool all_decided);
// "row 2 (A,B,C) is not in 3NF: B->C, where the left side is not a superkey and the
// right side is not prime."
std::string violation_item(const Problem& problem, const Account& account, std::optional<std::size_t> row,
                           const SchemeReview& review);

std::string cover_heading();
std::string no_dependencies_to_cover();
std::string cover_steps_heading();
// "split: dependency 1, A->B,C, becomes A->B and A->C", and so on for each rule.
std::string cover_step(const Problem& problem, const Account& account, const CoverStep& step);
// Per rule, how many steps it took.
std::string cover_step_counts(const std::vector<CoverStep>& steps);
std::string cover_cut_short(CutShort cut);

std::string two_scheme_heading();
std::string two_scheme_result(const Problem& problem, const Account& account, const TwoSchemeTest& test);

std::string synthesis_heading();
std::string bcnf_heading();
// The first `shown` schemes, "A,B; B,C", then how many more.
std::string proposal_schemes(const Problem& problem, const Account& account, const std::vector<Columns>& schemes,
                             std::size_t shown);
// "full chase: lossless; marking test: lossless; every dependency preserved.", or with
// the dependencies not preserved named.
std::string proposal_verdicts(const Problem& problem, const Account& account, const Proposal& proposal);
std::string proposal_cut_short(CutShort cut, bool has_schemes);
// Why a BCNF decomposition may have more schemes than it needs, when it does.
std::string splits_without_violation(std::size_t splits);

// ---- The design review worked: every violation, and how each proposal was found -------

// A violation after its scheme: "B->C, where the left side is not a superkey."
std::string violation_reason(const Problem& problem, const Account& account, const SchemeReview& review,
                             const Violation& violation);
// At most `violations_shown` of a scheme's violations are listed in the text.
inline constexpr std::size_t violations_shown = 4;
// "row 2 (A,B,C) is not in BCNF, by 3 dependencies:", before each violation.
std::string several_violations(const Problem& problem, std::optional<std::size_t> row, const SchemeReview& review);
// After a scheme's violations when listing them ran out of its budget.
std::string violations_cut_short();
// Each dependency of the cover the proposal does not preserve: "B,C->A; D->E".
std::string not_preserved_list(const Problem& problem, const Account& account,
                               const std::vector<FunctionalDependency>& lost);
// A step of the 3NF synthesis: "group: A->B and A->C give A,B,C".
std::string synthesis_step(const Problem& problem, const Account& account, const SynthesisStep& step);
// The kind of a step, as the JSON names it: "group", "dropped", "key added", "key held".
std::string_view synthesis_step_kind(SynthesisStepKind kind);
// A split of the BCNF decomposition: "split A,B,C on B->C, as B+ there is B,C, not all
// of it: into B,C and A,B".
std::string bcnf_split(const Problem& problem, const Account& account, const BcnfSplit& split);
// After the steps of a proposal that stop before its end.
std::string trace_cut_short();

// ---- The answer checked --------------------------------------------------------------

std::string answer_heading();
// "line 4: "normal form: 4NF" is not a normal form this check knows (1NF, 2NF, 3NF, BCNF)."
std::string answer_note(const AnswerNote& note);
std::string_view answer_section_name(AnswerSection section);
std::string_view answer_verdict_name(AnswerVerdict verdict);
// What `finding` judges: the line as written, or for a whole section what it misses.
std::string answer_claim(const Problem& problem, const Account& account, const AnswerCheck& check,
                         const AnswerFinding& finding);
// The sentence a teacher writes in the margin: why the verdict.
std::string answer_message(const Problem& problem, const Account& account, const AnswerCheck& check,
                           const AnswerFinding& finding);
// "keys A,B (line 3): wrong, not a superkey: ..."
std::string answer_item(const Problem& problem, const Account& account, const AnswerCheck& check,
                        const AnswerFinding& finding);
// "3 right, 1 wrong, 0 not decided."
std::string answer_counts(const AnswerCheck& check);

}  // namespace lossless::wording
