// A student's answer to a design exercise, checked against the problem: the candidate
// keys, a minimal cover, normal forms and a decomposition, each claim found right or
// wrong with the fact that decides it. The check reuses the design review's cover,
// keys and normal forms, and takes its own closures only where a claim asks for one
// the review did not take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/budgets.h"
#include "design/all_names.h"
#include "design/review.h"
#include "problem/problem.h"

namespace lossless {

// ---- The answer as read --------------------------------------------------------------

enum class AnswerSection { keys, cover, normal_form, decomposition };

// One line of a section, read: names (a key, a scheme of the decomposition, the left
// side of a dependency, or the scheme after "normal form of", empty for the relation),
// the right side of a dependency, or a normal form.
struct AnswerItem {
    AnswerSection section;
    std::size_t line;  // from 1
    std::string text;  // as written, trimmed
    std::vector<std::string> names;
    std::vector<std::string> rhs;
    NormalForm form = NormalForm::first;
};

// A line the reader could not use.
struct AnswerNote {
    enum class Kind {
        unknown_heading,  // a heading this reader does not know: its lines are skipped
        no_section,       // a line under no heading
        no_arrow,         // a cover line without exactly one "->", or with a side empty
        normal_form,      // a normal form other than 1NF, 2NF, 3NF or BCNF
    };
    Kind kind;
    std::size_t line;
    std::string text;
};

struct ParsedAnswer {
    std::vector<AnswerSection> sections;  // each heading read, once, in the order first read
    std::vector<AnswerItem> items;        // in the order written
    std::vector<AnswerNote> notes;
};

// ---- The check -----------------------------------------------------------------------

enum class AnswerVerdict { right, wrong, not_decided };

// Why an item got its verdict; what each reason reads of a Finding is given beside it.
enum class AnswerReason {
    unknown_names,     // `unknown`: names the problem does not have
    outside_relation,  // `missing`: names the problem's schemes do not list
    // keys
    key,            // a candidate key
    not_superkey,   // `closure` of the key, `missing` what it lacks
    not_minimal,    // `name` can go: the rest still determines every name
    keys_missed,    // `keys`: candidate keys no line gives
    no_key_missed,  // every candidate key is given
    // cover
    not_implied,          // `dependency` (claimed) does not follow: `closure` of its left side
    several_right,        // `dependency` has several names on the right
    extraneous,           // `name` of the left side is extraneous: `closure` of the rest
    redundant,            // `dependency` follows from the other claimed ones: `closure` under them
    in_cover,             // implied, left side reduced, not redundant
    problem_not_implied,  // `problem_dependency` is not implied by the claims: `closure` under them
    equivalent,           // the claims imply every dependency of the problem
    // normal form
    normal_form,  // `actual`, `violation` (the one that keeps it from the next form)
    // decomposition
    other_names,    // `missing` names of the relation no scheme lists, `extra` names outside it
    decomposition,  // `marking`, `full`, `lost`, `forms`
    cut_short,      // the work budget ran out before the verdict
};

struct AnswerFinding {
    AnswerSection section;
    std::optional<std::size_t> item;  // its place in ParsedAnswer::items; none for a summary
    AnswerVerdict verdict = AnswerVerdict::not_decided;
    AnswerReason reason = AnswerReason::cut_short;
    std::vector<std::string> unknown;
    Columns columns;  // the key, the scheme, or the claimed dependency's left side
    Columns closure;
    Columns missing;
    Columns extra;
    std::optional<std::uint32_t> name;
    std::vector<Columns> keys;
    std::optional<FunctionalDependency> dependency;
    std::optional<std::size_t> problem_dependency;  // its place among the problem's
    // Normal form: the claimed form, and what the review finds.
    NormalForm claimed = NormalForm::first;
    std::optional<NormalForm> actual;
    std::optional<Violation> violation;
    // Decomposition: the schemes, both verdicts (nothing when not decided), the
    // problem's dependencies lost (nothing when not checked), each scheme's review.
    std::vector<Columns> schemes;
    std::optional<bool> marking;
    std::optional<bool> full;
    std::optional<std::vector<std::size_t>> lost;
    std::vector<SchemeReview> forms;
};

struct AnswerCheck {
    std::vector<AnswerSection> sections;
    std::vector<AnswerItem> items;
    std::vector<AnswerNote> notes;
    std::vector<AnswerFinding> findings;  // in the order of the items they judge
    std::size_t count(AnswerVerdict verdict) const;
};

// Checks `answer` against the problem whose names and review these are.
AnswerCheck check_answer(const Problem& problem, const AllNames& names, const DesignReview& review, ParsedAnswer answer,
                         std::uint64_t work_budget = answer_work_budget);

}  // namespace lossless
