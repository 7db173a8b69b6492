// The design review: attribute closures step by step, a minimal cover, and for the
// whole relation and each scheme the dependencies that hold within it, its candidate
// keys and its normal form; the two-scheme test; and two proposed decompositions, 3NF
// synthesis and BCNF decomposition, each checked by both lossless-join tests and the
// preservation test.
//
// Closures use every dependency as written, names no scheme lists included, so that
// what is implied through such names counts. Finding keys and projecting dependencies
// grow exponentially with a scheme's width: each part stops after a fixed amount of
// work and says so. What a part that was cut short lists is still true; it is only
// incomplete.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "design/budgets.h"
#include "problem/model.h"

namespace lossless {

// Every dependency as written, on columns: those of column_form(problem) first, then
// the names no scheme lists, in order of first use.
struct AllNames {
    ColumnForm form;              // every dependency acts: form.dependency[k] == k
    std::size_t relation = 0;     // columns below this are the relation's
    std::vector<NameId> outside;  // the name of column relation + k
};

AllNames all_names(const Problem& problem);

// The name of `column` of `names`.
NameId name_of(const Problem& problem, const AllNames& names, std::uint32_t column);

// A dependency on columns, both sides ascending and distinct.
struct FunctionalDependency {
    Columns lhs;
    Columns rhs;
    bool operator==(const FunctionalDependency&) const = default;
};

// Why a part stopped before it was complete.
enum class CutShort {
    no,
    work,     // its own work budget ran out
    review,   // the review's budget for all schemes ran out before this one's turn
    depends,  // it builds on a part that was cut short
};

struct ClosureStep {
    std::size_t dependency;  // its place among all dependencies, from 0
    Columns added;           // ascending
};

// X+ as textbooks take it: of the dependencies whose left side is already reached, the
// first as written adds its right side, until none adds anything.
struct AttributeClosure {
    Columns of;       // ascending, distinct
    Columns closure;  // ascending
    std::vector<ClosureStep> steps;
    CutShort cut_short = CutShort::no;
};

AttributeClosure closure_steps(const AllNames& names, Columns of, std::uint64_t work_budget);

enum class CoverRule {
    split,       // X->YZ becomes X->Y and X->Z (decomposition)
    trivial,     // X->A with A in X holds always (reflexivity)
    repeated,    // the same single-name dependency twice
    extraneous,  // a left-side name removed: the rest of the left side determines the right
    redundant,   // the dependency follows from the others
};

struct CoverStep {
    CoverRule rule;
    std::size_t dependency;  // split and trivial: its place among all as written
    FunctionalDependency before;
    // Extraneous: the shorter one; trivial: what is left, if anything. A split keeps
    // none: its parts are before.lhs -> each name of before.rhs (see replacements).
    std::vector<FunctionalDependency> after;
};

// What `step` leaves in place of its dependency.
std::vector<FunctionalDependency> replacements(const CoverStep& step);

// Equivalent to the dependencies as written, each right side one name; minimal unless
// cut short: no left-side name extraneous, no dependency redundant.
struct MinimalCover {
    std::vector<FunctionalDependency> dependencies;
    std::vector<CoverStep> steps;
    CutShort cut_short = CutShort::no;
};

enum class NormalForm { first, second, third, boyce_codd };

enum class ViolationReason {
    not_superkey,  // BCNF: the left side is not a superkey
    not_prime,     // 3NF: nor is the right side prime
    part_of_key,   // 2NF: a name outside every key depends on part of a key
};

struct Violation {
    FunctionalDependency dependency;
    ViolationReason reason;
};

struct SchemeReview {
    Columns scheme;                                  // ascending
    std::vector<FunctionalDependency> dependencies;  // a minimal cover of those holding within it
    std::vector<Columns> keys;                       // each ascending, in the order found
    std::optional<NormalForm> normal_form;           // nothing when cut short before deciding
    std::optional<Violation> violation;              // one that keeps it from the next form up
    CutShort cut_short = CutShort::no;
};

struct TwoSchemeTest {
    Columns common;
    std::optional<std::size_t> determines;  // 0 or 1: the scheme the common names determine
};

struct Proposal {
    std::vector<Columns> schemes;             // each ascending
    std::optional<bool> full_chase_lossless;  // nothing when the chase was cut short
    std::optional<bool> marking_lossless;     // nothing when the tableau was too large
    std::optional<bool> preserving;           // nothing when the test was cut short
    CutShort cut_short = CutShort::no;        // the schemes themselves are not final
    // BCNF decomposition: splits of wide parts where no violation was found at once,
    // each into a part in BCNF and the rest, without loss. The part split may have been
    // in BCNF already.
    std::size_t splits_without_violation = 0;
};

struct DesignReview {
    MinimalCover cover;  // over every name
    SchemeReview relation;
    std::optional<TwoSchemeTest> two_scheme_test;  // when there are exactly two schemes
    // Per scheme line, up to the first not reviewed: the lines after schemes.size() are
    // cut short (CutShort::review), their turn coming after the budget for all schemes
    // ran out, and listed only by their number.
    std::vector<SchemeReview> schemes;
    std::size_t schemes_not_reviewed = 0;
    Proposal synthesis_3nf;
    Proposal bcnf_decomposition;

    std::size_t scheme_count() const { return schemes.size() + schemes_not_reviewed; }
    // The review of scheme line `row` (from 0), one not reviewed included; such a
    // review lists no scheme.
    const SchemeReview& scheme(std::size_t row) const;
};

// The proposals keep to the relation's columns and are tested under its dependencies
// (design.relation.dependencies), which is all the relation is bound by.
DesignReview review_design(const AllNames& names, const ReviewBudget& budget = {});

}  // namespace lossless
