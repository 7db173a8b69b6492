// The account of lossless-explain as a value: everything the text and the JSON show,
// computed once from the problem. Renderers only read it, so every front end shows the
// same facts.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/budgets.h"
#include "design/answer.h"
#include "design/preservation.h"
#include "design/redundancy.h"
#include "design/relation_keys.h"
#include "design/repair.h"
#include "design/review.h"
#include "problem/problem.h"
#include "problem/warnings.h"
#include "tableau/marking_steps.h"
#include "tableau/textbook.h"

namespace lossless {

// Tables and steps are shown up to this many rows and columns; larger tableaux get a
// summary of sizes, full rows and verdicts.
inline constexpr std::size_t explain_max_rows = 40;
inline constexpr std::size_t explain_max_columns = 20;
// With --full, tables and steps are shown up to this many cells, whatever the shape.
inline constexpr std::size_t full_detail_cell_limit = std::size_t{1} << 22;

struct MarkingAccount {
    std::vector<marking::Step> steps;         // every step up to the budget; none for a summary
    CutShort steps_cut_short = CutShort::no;  // when cut short, the final marks come from the fast test
    // The row shown full: the first full one of the tableau the account shows (the
    // final one, or where the test stopped), which need not be the verdict's own row.
    std::optional<std::size_t> full_row;
    // The verdict, from the function `lossless` decides by (verdict_row); the steps and
    // tables only show how it is reached.
    bool verdict = false;
    bool lossless() const { return verdict; }
};

struct FullChaseAccount {
    // Step by step as by hand (only for a detailed account); dependencies are numbered
    // among all of them, as read.
    std::vector<textbook::Step> steps;
    CutShort steps_cut_short = CutShort::no;
    CutShort cut_short = CutShort::no;  // the chase itself: then there is no verdict
    std::optional<std::size_t> full_row;
    // Per row and column: the row whose own symbol the cell holds, or nothing for a
    // (only for a detailed account that finished).
    std::vector<std::vector<std::optional<std::size_t>>> symbols;
    std::optional<bool> lossless() const {
        if (is_cut_short(cut_short)) return std::nullopt;
        return full_row.has_value();
    }
};

// The row of a final tableau with the most distinguished cells, and the columns it lacks.
struct ClosestRow {
    std::size_t row;
    Columns lacks;
};

// Where a lossless full chase leaves the marking test behind: the first step the
// marking test cannot take, and whether it would agree were every right side split
// into single names (so that its verdict hangs on how the dependencies are written).
struct Divergence {
    // Among account.full.steps (detailed accounts only): the first that makes two b
    // symbols equal, which the marking test never does. (Two rows can share a b symbol
    // only after such a step, so none before it compares one.)
    std::optional<std::size_t> step;
    bool split_agrees = false;
};

// Where dependencies name names no scheme lists, read as a textbook would: those names
// stand outside the relation, and the dependencies through them imply others among the
// schemes' names. Or, where each such name is a scheme name but for case, a typo.
struct OutsideReading {
    std::vector<FunctionalDependency> implied;  // a left side, and the names only outside ones add
    std::optional<bool> full_lossless;          // the full chase under them; nothing if cut short
    // Per name no scheme lists, the scheme name it matches but for case, when all match.
    std::vector<std::pair<NameId, NameId>> case_twins;
};

// For a lossy verdict: where it fell short, the keys of the relation, and a way out.
// Computed while the tableau is small enough (see `repair_cell_limit`).
struct Diagnosis {
    std::optional<ClosestRow> marking;      // when the marking test finds it lossy
    std::optional<ClosestRow> full;         // when the full chase does
    std::optional<Divergence> divergence;   // when only the full chase finds it lossless
    std::optional<OutsideReading> outside;  // when dependencies name names no scheme lists
    std::optional<KeySearch> keys;
    std::optional<Repair> repair;  // when the full chase finds it lossy
};

// A closure asked for by name. Names the problem does not have are listed apart, and
// then no closure is taken.
struct ClosureAccount {
    std::vector<std::string> asked;
    std::vector<std::string> unknown;
    std::optional<AttributeClosure> closure;
};

struct Account {
    bool detailed = false;  // small enough for tables and steps
    // Per row and column, whether the cell is marked (only for a detailed account).
    std::vector<std::vector<char>> marked_before;
    std::vector<std::vector<char>> marked_after;
    MarkingAccount marking;
    FullChaseAccount full;
    Preservation preservation;
    std::vector<Redundancy> redundant;
    std::vector<NameId> unknown;  // names dependencies use that no scheme lists
    std::vector<Warning> warnings;
    Diagnosis diagnosis;
    // Columns from the universe's size on are the names in `unknown`, in order.
    DesignReview design;
    std::vector<ClosureAccount> closures;
    // The columns in the tableau's order, which is the order lossless sorts the names
    // in (by their bytes): how tables and lists of attributes are shown, so that one
    // set reads alike everywhere, and A,B,C as a book writes it.
    std::vector<std::uint32_t> column_order;
    std::vector<std::uint32_t> column_place;  // per column: its place in column_order
    std::optional<AnswerCheck> answer;        // with --answer: a student's answer checked
};

// How much the account shows: tables and steps while the tableau is within
// explain_max_rows and explain_max_columns, or (`full`) while it is within
// full_detail_cell_limit cells, whatever its shape.
enum class Detail { by_size, full };

// `closures`: the names of each closure asked for, in order.
Account compute_account(const Problem& problem, Detail detail = Detail::by_size,
                        std::span<const std::vector<std::string>> closures = {});

// `columns` in the account's column order, in time O(k log k) for k columns.
Columns in_column_order(const Account& account, Columns columns);

}  // namespace lossless
