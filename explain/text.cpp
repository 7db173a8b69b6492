// The account as UTF-8 text for a terminal: the layout only (sections, indents, lists
// and tables); every word comes from explain/wording.h.
#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "explain/explain.h"
#include "explain/wording.h"

namespace lossless {

namespace {

namespace w = wording;

// Lists longer than this are given as counts in the summary of a large problem.
constexpr std::size_t longest_list = 20;

// Prose wider than this wraps at spaces, for terminals and printed handouts; a word
// wider than the line (a long name) stands whole on a line of its own.
constexpr std::size_t text_width = 88;

// Where to break `line` after `room` columns: the last space that keeps the part before
// it within `room`, else the first space, else the end.
std::size_t wrap_point(std::string_view line, std::size_t room) {
    // Stays npos until a first word has fitted, which is how the last line tells a first word that
    // is too wide from an ordinary break.
    std::size_t cut = std::string_view::npos;
    std::size_t width = 0;
    for (std::size_t at = 0;;) {
        const std::size_t space = line.find(' ', at);
        // Adds one word at a time, measured in terminal columns and not in bytes. With "ab cd ef"
        // and room 5, ab makes 2, the space 3, cd 5, which still fits, and ef would pass 5, so the
        // result is 5, the space after cd.
        width += w::display_width(line.substr(at, space == std::string_view::npos ? space : space - at));
        if (width > room) break;
        if (space == std::string_view::npos) return line.size();
        cut = space;
        // The space is counted only after it has been taken as a possible break, so a space at the
        // break itself need not fit in the room.
        width += 1;
        at = space + 1;
    }
    // Reached only when some word passed the room. If that was the first word, it is kept whole up
    // to its own space; the min turns a missing space (npos) into the end of the line.
    return cut != std::string_view::npos ? cut : std::min(line.find(' '), line.size());
}

// Writes `sentence` with `indent` before each of its lines; a line too wide goes on
// after `indent` and two more spaces (items) or after `indent` alone (paragraphs).
void write_lines(std::ostream& out, const std::string& sentence, std::string_view indent = "") {
    // An empty indent marks a paragraph, whose further lines start at the margin. An item indented
    // by 2 goes on at 4, which leaves 86 columns for its first line and 84 for the others.
    const std::string hanging = indent.empty() ? std::string() : std::string(indent) + "  ";
    std::string_view rest = sentence;
    for (;;) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Each line of the sentence starts again with the plain indent; only the pieces wrapped
        // off it get the hanging one. An empty line still goes round once and so is written.
        for (std::string_view lead = indent;; lead = hanging) {
            const std::size_t used = w::display_width(lead);
            // The room is at least 1, since the subtraction is unsigned and would wrap round for
            // an indent as wide as the text.
            const std::size_t cut = wrap_point(line, text_width > used ? text_width - used : 1);
            out << lead << line.substr(0, cut) << '\n';
            if (cut >= line.size()) break;
            // Drops the piece written and the space it was broken at. The break above guarantees
            // that cut lies inside the line, so cut + 1 cannot pass its end.
            line.remove_prefix(cut + 1);
        }
        if (end == std::string_view::npos) return;
        rest.remove_prefix(end + 1);
    }
}

void write_item(std::ostream& out, const std::string& sentence) { write_lines(out, sentence, "  "); }

std::string pad(const std::string& text, std::size_t width) {
    // The min keeps the unsigned subtraction from going below zero: text wider than the column
    // comes back unchanged. Width is counted in columns, since a UTF-8 character may take several
    // bytes.
    return text + std::string(width - std::min(width, w::display_width(text)), ' ');
}

// Aligns the cells of `text` in columns two spaces apart, each line after `indent`.
void write_grid(std::ostream& out, const std::vector<std::vector<std::string>>& text, std::string_view indent) {
    // Two passes: a column's width is known only after all lines have been measured, so nothing is
    // written before that.
    std::vector<std::size_t> width;
    for (const auto& line : text) {
        // Lines may have different numbers of cells. The list of widths only grows, and a new
        // column starts at 0.
        width.resize(std::max(width.size(), line.size()), 0);
        for (std::size_t c = 0; c < line.size(); ++c) width[c] = std::max(width[c], w::display_width(line[c]));
    }
    for (const auto& line : text) {
        std::string row(indent);
        for (std::size_t c = 0; c < line.size(); ++c) row += (c == 0 ? "" : "  ") + pad(line[c], width[c]);
        // Padding the last cells leaves spaces at the end of the row. For a row of nothing but
        // spaces the search gives npos, and npos + 1 is 0, so the whole row is erased and an empty
        // line is written.
        row.erase(row.find_last_not_of(' ') + 1);
        out << row << '\n';
    }
}

// Rows numbered from 1 down the side; across, the columns in the order the schemes first
// name them, as textbooks draw a tableau; `cell` gives each text.
template <typename Cell>
void write_table(std::ostream& out, const Problem& problem, const Account& account, Cell cell) {
    const std::size_t rows = problem.schemes.size();
    const std::size_t columns = problem.universe.size();
    if (rows == 0) {
        write_item(out, std::string(w::no_rows));
        return;
    }
    // One row and one column more than the tableau, for the names across the top and the numbers
    // down the side; the corner cell stays empty.
    std::vector<std::vector<std::string>> text(rows + 1, std::vector<std::string>(columns + 1));
    // Maps a place in the printed table to a column of the universe. Heading and cells must both
    // go through it, or the symbols would stand under the wrong names; cell is given the universe
    // column, not the printed place.
    const std::vector<std::uint32_t>& order = account.column_order;
    for (std::size_t c = 0; c < columns; ++c)
        text[0][c + 1] = w::display_name(problem.name(problem.universe[order[c]]));
    for (std::size_t r = 0; r < rows; ++r) {
        text[r + 1][0] = std::to_string(r + 1);
        for (std::size_t c = 0; c < columns; ++c) text[r + 1][c + 1] = cell(r, order[c]);
    }
    write_grid(out, text, "  ");
}

void write_marked_table(std::ostream& out, const Problem& problem, const Account& account,
                        const std::vector<std::vector<char>>& marked) {
    // An unmarked cell shows the symbol of its own row, since this test only marks cells and never
    // equates two rows' other symbols. The full chase does, so its table is drawn from stored
    // symbols instead.
    write_table(out, problem, account, [&](std::size_t r, std::size_t c) {
        return marked[r][c] ? std::string(w::distinguished) : w::own_symbol(r);
    });
}

void write_comparison(std::ostream& out, const Problem& problem, const Account& account) {
    // Empty when the full chase has no verdict; there is then nothing to compare, and not even the
    // blank line is written.
    const std::optional<bool> full = account.full.lossless();
    if (!full) return;
    out << '\n';
    write_lines(out, w::comparison(account.marking.lossless(), *full));
    if (account.diagnosis.divergence) write_lines(out, w::divergence(problem, account, *account.diagnosis.divergence));
}

// In the summary the result stands on a line labelled "Full chase:"; after the table it
// is a sentence of its own.
enum class ResultLine { labelled, sentence };

void write_full_chase_result(std::ostream& out, const FullChaseAccount& full, ResultLine line) {
    // Must be tested first: a chase that was stopped may have no full row either, and would
    // otherwise be reported below as a finished one without it.
    if (is_cut_short(full.cut_short)) {
        write_lines(out, w::full_chase_stopped());
        return;
    }
    const std::string outcome = w::full_chase_outcome(full.full_row);
    write_lines(out, line == ResultLine::labelled ? w::labelled(w::full_chase_label, outcome) : outcome);
    write_lines(out, w::full_chase_verdict_line(full.full_row.has_value()));
}

void write_preservation(std::ostream& out, const Problem& problem, const Account& account) {
    out << '\n';
    write_lines(out, w::preservation_heading());
    const Preservation& preservation = account.preservation;
    // A summary with more than 20 lost dependencies leaves the items out; the outcome line after
    // them is written either way.
    if (account.detailed || preservation.lost.size() <= longest_list) {
        for (std::size_t k : preservation.lost) write_item(out, w::not_preserved_item(problem, k));
    }
    write_item(out, w::preservation_outcome(preservation));
}

void write_redundancy(std::ostream& out, const Problem& problem, const Account& account) {
    out << '\n';
    write_lines(out, w::redundancy_heading());
    const std::vector<Redundancy>& redundant = account.redundant;
    // An empty list also passes the size test below, so this sentence then stands alone under the
    // heading.
    if (redundant.empty()) write_item(out, w::no_redundant_schemes());
    if (account.detailed || redundant.size() <= longest_list) {
        for (const Redundancy& r : redundant) write_item(out, w::redundant_item(problem, r));
    } else {
        write_item(out, w::redundant_count(redundant.size()));
    }
}

void write_summary(std::ostream& out, const Problem& problem, const Account& account) {
    // Replaces the tables and steps of write_details; the outcomes, verdicts and comparison are
    // the same. Each test gets a paragraph of its own.
    write_lines(out, w::tableau_too_large(problem));
    const std::optional<std::size_t> full = account.marking.full_row;
    out << '\n';
    write_lines(out, w::labelled(w::marking_label, w::marking_outcome(full)));
    write_lines(out, w::marking_verdict_line(full.has_value()));
    out << '\n';
    write_full_chase_result(out, account.full, ResultLine::labelled);
    write_comparison(out, problem, account);
}

void write_marking_steps(std::ostream& out, const Problem& problem, const Account& account) {
    out << '\n';
    write_lines(out, w::marking_steps_heading());
    // Ends as the pass of the last recorded step, or 0 when no step was recorded. The closing line
    // gets it with the number of steps and whether the record was cut short.
    std::size_t last_pass = 0;
    for (const marking::Step& step : account.marking.steps) {
        last_pass = step.pass;
        write_item(out, w::step_line(problem, step.pass, step.row_i, step.row_j, step.dependency,
                                     w::marking_reason(problem, step), w::marking_effect(problem, step)));
    }
    write_item(out, w::marking_steps_end(is_cut_short(account.marking.steps_cut_short), last_pass,
                                         account.marking.steps.size()));
}

void write_full_chase_steps(std::ostream& out, const Problem& problem, const Account& account) {
    out << '\n';
    write_lines(out, w::full_chase_steps_heading());
    // Follows write_marking_steps line for line, so that the two tests can be read beside each
    // other; only the reasons, effects and closing sentence differ.
    std::size_t last_pass = 0;
    for (const textbook::Step& step : account.full.steps) {
        last_pass = step.pass;
        write_item(out, w::step_line(problem, step.pass, step.row_i, step.row_j, step.dependency,
                                     w::full_chase_reason(problem, step), w::full_chase_effect(problem, step)));
    }
    write_item(
        out, w::full_chase_steps_end(is_cut_short(account.full.steps_cut_short), last_pass, account.full.steps.size()));
}

// For a lossy verdict: where the tests fell short, the keys, and a scheme that repairs it.
void write_diagnosis(std::ostream& out, const Problem& problem, const Account& account) {
    // Each part is printed only if it is set, so the function can be called for every account and
    // writes nothing when the diagnosis is empty.
    const Diagnosis& d = account.diagnosis;
    const auto paragraph = [&](const std::string& sentence) {
        out << '\n';
        write_lines(out, sentence);
    };
    if (d.outside) {
        const std::string reading = w::outside_reading(problem, account, *d.outside);
        // The wording may come back empty even though the reading is set. Testing it before the
        // paragraph avoids a stray blank line.
        if (!reading.empty()) paragraph(reading);
    }
    if (d.marking) paragraph(w::closest_row(problem, account, w::marking_test_name, *d.marking));
    if (d.full) paragraph(w::closest_row(problem, account, w::full_chase_name, *d.full));
    if (d.keys) {
        // The heading is told whether the search for keys was cut short, so that a partial list is
        // not presented as the whole.
        paragraph(w::keys_heading(d.keys->cut_short));
        for (const Columns& key : d.keys->keys) write_item(out, w::columns(problem, account, key));
    }
    if (d.repair) paragraph(w::repair(problem, account, *d.repair));
}

// The schemes and dependencies as the tests see them, then the warnings; a summary
// shows the first of each list and counts the rest.
void write_problem_as_read(std::ostream& out, const Problem& problem, const Account& account) {
    // With details the limit is the largest size there is, so each min below picks the whole list
    // and no line counting the rest appears. In a summary 25 schemes give 20 items and a line for
    // the other 5.
    const std::size_t shown = account.detailed ? std::numeric_limits<std::size_t>::max() : longest_list;
    write_lines(out, std::string(w::problem_heading));
    if (problem.schemes.size() == 0) write_item(out, w::no_schemes());
    for (std::size_t r = 0; r < std::min(shown, problem.schemes.size()); ++r)
        write_item(out, w::scheme_item(problem, r));
    if (problem.schemes.size() > shown) write_item(out, w::more(problem.schemes.size() - shown, "row", "rows"));
    if (problem.lhs.size() == 0) write_item(out, w::no_dependencies());
    for (std::size_t k = 0; k < std::min(shown, problem.lhs.size()); ++k)
        write_item(out, w::dependency_item(problem, k));
    if (problem.lhs.size() > shown) write_item(out, w::more(problem.lhs.size() - shown, "dependency", "dependencies"));
    // Without warnings the heading is left out too. Anything added to this function for all
    // problems has to go above this line.
    if (account.warnings.empty()) return;
    out << '\n';
    write_lines(out, std::string(w::warnings_heading));
    for (std::size_t k = 0; k < std::min(shown, account.warnings.size()); ++k) {
        write_item(out, w::warning_item(account.warnings[k]));
    }
    if (account.warnings.size() > shown)
        write_item(out, w::more(account.warnings.size() - shown, "warning", "warnings"));
}

void write_details(std::ostream& out, const Problem& problem, const Account& account) {
    // The marking test is told in full first: tableau, steps, tableau after them, verdict. The
    // full chase follows, starting from its steps. Both marked tables use the same column order,
    // so they can be compared cell by cell.
    write_lines(out, w::tableau_before_heading());
    out << '\n';
    write_marked_table(out, problem, account, account.marked_before);
    write_marking_steps(out, problem, account);
    out << '\n';
    write_lines(out, w::marking_after_heading());
    out << '\n';
    write_marked_table(out, problem, account, account.marked_after);
    out << '\n';
    write_lines(out, w::marking_outcome(account.marking.full_row));
    write_lines(out, w::marking_verdict_line(account.marking.lossless()));

    write_full_chase_steps(out, problem, account);
    out << '\n';
    write_lines(out, w::full_chase_after_heading());
    out << '\n';
    // A chase cut short has no final tableau to draw, so its symbols are not read and one line
    // takes the place of table and result.
    if (is_cut_short(account.full.cut_short)) {
        write_item(out, w::full_chase_no_tableau());
    } else {
        write_table(out, problem, account, [&](std::size_t r, std::size_t c) {
            // No value means the distinguished symbol. Otherwise the value is the row whose symbol
            // the cell now holds, which need not be r once the chase has equated symbols of
            // different rows.
            const std::optional<std::size_t> symbol = account.full.symbols[r][c];
            return symbol ? w::own_symbol(*symbol) : std::string(w::distinguished);
        });
        out << '\n';
        write_full_chase_result(out, account.full, ResultLine::sentence);
    }
    write_comparison(out, problem, account);
}

// The design review: blocks under one heading, each with its own heading and items.
class ReviewWriter {
public:
    // Holds references to the stream, the problem and the account, so it must not outlive them;
    // write_text uses it as a temporary within one statement.
    ReviewWriter(std::ostream& out, const Problem& problem, const Account& account)
        : out_(out),
          problem_(problem),
          account_(account),
          review_(account.design),
          shown_(account.detailed ? std::numeric_limits<std::size_t>::max() : longest_list) {}

    // The order of the blocks is the order of the printed review. Closures and the two-scheme test
    // appear only when there is something to show; the other blocks always have their heading.
    void write() {
        out_ << '\n';
        write_lines(out_, w::review_heading());
        closures();
        normal_forms();
        violations();
        cover();
        if (review_.two_scheme_test) {
            block(w::two_scheme_heading());
            item(w::two_scheme_result(problem_, account_, *review_.two_scheme_test));
        }
        proposal(w::synthesis_heading(), review_.synthesis_3nf);
        proposal(w::bcnf_heading(), review_.bcnf_decomposition);
    }

private:
    // Sets the three levels of the review: headings at 2 spaces, items at 4, sub-items at 6.
    // write_lines indents wrapped text by two more, so a wrapped item lines up with the sub-items
    // below it.
    void block(const std::string& heading) {
        out_ << '\n';
        write_lines(out_, heading, "  ");
    }
    void item(const std::string& sentence) { write_lines(out_, sentence, "    "); }
    void sub_item(const std::string& sentence) { write_lines(out_, sentence, "      "); }

    void closures() {
        if (account_.closures.empty()) return;
        block(w::closures_heading());
        for (const ClosureAccount& closure : account_.closures) {
            item(w::closure_item(problem_, account_, closure));
            // Without a computed closure there are no steps to read; the item above is then all
            // that is said about these names.
            if (!closure.closure) continue;
            const std::vector<ClosureStep>& steps = closure.closure->steps;
            for (std::size_t k = 0; k < std::min(shown_, steps.size()); ++k) {
                sub_item(w::closure_step(problem_, account_, steps[k]));
            }
            if (steps.size() > shown_) sub_item(w::more(steps.size() - shown_, "step", "steps"));
        }
    }

    void normal_forms() {
        block(w::normal_forms_heading());
        const std::size_t schemes = review_.scheme_count();
        // The first line is the header. It goes through write_grid with the rows, so the headings
        // count towards the column widths.
        std::vector<std::vector<std::string>> table = {
            {std::string(w::scheme_header), std::string(w::normal_form_header), std::string(w::keys_header)}};
        const auto add = [&](const std::string& label, const SchemeReview& review) {
            table.push_back({label, w::normal_form_cell(review), w::keys_cell(problem_, account_, review)});
        };
        // The whole relation comes first and is not counted against the limit on schemes.
        add(w::relation_label(), review_.relation);
        for (std::size_t r = 0; r < std::min(shown_, schemes); ++r) add(w::row_label(problem_, r), review_.scheme(r));
        write_grid(out_, table, "    ");
        // Written before the early return below, so a relation whose review was cut short is
        // reported in a summary as well.
        if (review_.relation.cut_short != CutShort::no) {
            item(w::scheme_cut_short(problem_, std::nullopt, review_.relation));
        }
        // A summary with too many schemes gives counts by normal form and stops here, leaving out
        // the notes for single schemes and the projected dependencies. With details shown_ is the
        // largest size, so this branch is not taken.
        if (schemes > shown_) {
            item(w::more(schemes - shown_, "row", "rows"));
            item(w::normal_form_counts(review_));
            return;
        }
        for (std::size_t r = 0; r < schemes; ++r) {
            const SchemeReview& review = review_.scheme(r);
            if (review.cut_short != CutShort::no) item(w::scheme_cut_short(problem_, r, review));
        }
        projected(schemes);
    }

    // Only where every scheme is shown: the lists would outgrow the table otherwise.
    void projected(std::size_t schemes) {
        block(w::projected_heading());
        for (std::size_t r = 0; r < schemes; ++r) item(w::projected_item(problem_, account_, r, review_.scheme(r)));
    }

    void violations() {
        block(w::violations_heading());
        // Collects the rows first, so that the limit applies to schemes that have a violation and
        // not to all schemes. With 100 schemes of which 3 have one, all 3 are shown.
        std::vector<std::size_t> rows;
        for (std::size_t r = 0; r < review_.schemes.size(); ++r) {
            if (review_.schemes[r].violation) rows.push_back(r);
        }
        const bool relation = review_.relation.violation.has_value();
        // A review is settled if it found a violation, reached Boyce-Codd form or ran to its end.
        // Only a review cut short with neither result leaves the question open.
        const auto decided = [](const SchemeReview& review) {
            return review.violation || review.normal_form == NormalForm::boyce_codd || review.cut_short == CutShort::no;
        };
        // Lets the sentence for no violations differ when some review is still open, since finding
        // none is then no proof that there are none.
        const bool all_decided =
            decided(review_.relation) && std::all_of(review_.schemes.begin(), review_.schemes.end(), decided);
        if (!relation && rows.empty()) item(w::no_violations(all_decided));
        if (relation) scheme_violations(std::nullopt, review_.relation);
        for (std::size_t k = 0; k < std::min(shown_, rows.size()); ++k) {
            scheme_violations(rows[k], review_.schemes[rows[k]]);
        }
        if (rows.size() > shown_) item(w::more(rows.size() - shown_, "violation", "violations"));
    }

    // One violation as a sentence; several after a line of their own, a few of them.
    void scheme_violations(std::optional<std::size_t> row, const SchemeReview& review) {
        const std::vector<Violation>& all = review.violations;
        // A single violation whose search was cut short takes the longer form below, because only
        // that form can say that there may be more.
        if (all.size() <= 1 && !review.violations_cut_short) {
            item(w::violation_item(problem_, account_, row, review));
            return;
        }
        item(w::several_violations(problem_, row, review));
        // The smaller of two limits. The fixed one holds even with details, where shown_ sets no
        // bound.
        const std::size_t shown = std::min(shown_, w::violations_shown);
        for (std::size_t k = 0; k < std::min(shown, all.size()); ++k) {
            sub_item(w::violation_reason(problem_, account_, review, all[k]));
        }
        // Counts only the violations that were found; the next line adds that the search itself
        // stopped early.
        if (all.size() > shown) sub_item(w::more(all.size() - shown, "violation", "violations"));
        if (review.violations_cut_short) sub_item(w::violations_cut_short());
    }

    void cover() {
        block(w::cover_heading());
        const MinimalCover& cover = review_.cover;
        // Two cases: the problem has no dependencies at all, or it has some and the cover is still
        // empty. Each gets its own sentence, so that the block is not left bare.
        if (cover.dependencies.empty()) {
            item(problem_.lhs.size() == 0 ? w::no_dependencies() : w::no_dependencies_to_cover());
        }
        for (std::size_t k = 0; k < std::min(shown_, cover.dependencies.size()); ++k) {
            item(w::review_dependency(problem_, account_, cover.dependencies[k]));
        }
        if (cover.dependencies.size() > shown_)
            item(w::more(cover.dependencies.size() - shown_, "dependency", "dependencies"));
        if (cover.cut_short != CutShort::no) item(w::cover_cut_short(cover.cut_short));
        // The steps come last, and this return and the one below rely on that: a line meant for
        // every cover has to go above.
        if (cover.steps.empty()) return;
        item(w::cover_steps_heading());
        // A long list of steps is given as counts, not as its first 20 with a rest as in the other
        // lists.
        if (cover.steps.size() > shown_) {
            sub_item(w::cover_step_counts(cover.steps));
            return;
        }
        for (const CoverStep& step : cover.steps) sub_item(w::cover_step(problem_, account_, step));
    }

    void proposal(const std::string& heading, const Proposal& proposal) {
        // Serves both the synthesis and the BCNF decomposition. Each kind of step has its own
        // list, and steps() writes nothing, not even a heading, for an empty one.
        block(heading);
        if (!proposal.schemes.empty()) item(w::proposal_schemes(problem_, account_, proposal.schemes, shown_));
        // The verdicts are written if one of the three is set, even for a proposal cut short. With
        // none set they are written only for a finished proposal that has schemes.
        const bool tested = proposal.full_chase_lossless || proposal.marking_lossless || proposal.preserving;
        if (tested || (!proposal.schemes.empty() && proposal.cut_short == CutShort::no)) {
            item(w::proposal_verdicts(problem_, account_, proposal));
        }
        steps(proposal.synthesis_steps,
              [&](const SynthesisStep& step) { return w::synthesis_step(problem_, account_, step); });
        steps(proposal.splits, [&](const BcnfSplit& split) { return w::bcnf_split(problem_, account_, split); });
        // The note on a shortened trace is left out when the steps already end in a line counting
        // the rest. With no steps there is no heading to stand under, so the note becomes an item;
        // otherwise it joins the steps as a sub-item.
        const std::size_t steps_kept = proposal.synthesis_steps.size() + proposal.splits.size();
        if (proposal.trace_cut_short && steps_kept <= shown_) {
            (steps_kept == 0 ? item(w::trace_cut_short()) : sub_item(w::trace_cut_short()));
        }
        if (proposal.splits_without_violation != 0)
            item(w::splits_without_violation(proposal.splits_without_violation));
        // The second argument says whether schemes were listed above, so that the sentence can fit
        // a partial proposal or none at all.
        if (proposal.cut_short != CutShort::no) {
            item(w::proposal_cut_short(proposal.cut_short, !proposal.schemes.empty()));
        }
    }

    // How a proposal was found, a step an item, the first few in a summary.
    template <typename Step, typename Sentence>
    void steps(const std::vector<Step>& steps, Sentence sentence) {
        // Returning before the heading keeps a proposal without steps from showing an empty list.
        // The sentence function is called only for the steps that are shown.
        if (steps.empty()) return;
        item(w::cover_steps_heading());
        for (std::size_t k = 0; k < std::min(shown_, steps.size()); ++k) sub_item(sentence(steps[k]));
        if (steps.size() > shown_) sub_item(w::more(steps.size() - shown_, "step", "steps"));
    }

    std::ostream& out_;
    const Problem& problem_;
    const Account& account_;
    const DesignReview& review_;
    // Set once from account.detailed and used for every list of the review, so the blocks agree on
    // what a summary leaves out.
    const std::size_t shown_;
};

// The answer checked, at the end of the account: a teacher reads it last.
void write_answer(std::ostream& out, const Problem& problem, const Account& account) {
    // Reads the answer without a test, so it may be called only when account.answer is set;
    // write_text checks that. Notes come before the findings, and the counts close the list.
    const AnswerCheck& check = *account.answer;
    out << '\n';
    write_lines(out, w::answer_heading());
    for (const AnswerNote& note : check.notes) write_item(out, w::answer_note(note));
    for (const AnswerFinding& finding : check.findings)
        write_item(out, w::answer_item(problem, account, check, finding));
    write_item(out, w::answer_counts(check));
}

}  // namespace

void write_text(std::ostream& out, const Problem& problem, const Account& account) {
    // Fixes the order of the sections. Most of them write their own blank line first, so that one
    // that is left out leaves no gap; the problem as read and the details or summary do not, and
    // get theirs here.
    write_lines(out, w::counts(problem));
    out << '\n';
    write_problem_as_read(out, problem, account);
    out << '\n';
    // The one choice between the long and the short form as a whole. The sections after it are
    // called in both cases and shorten their own lists by the same flag.
    if (account.detailed) {
        write_details(out, problem, account);
    } else {
        write_summary(out, problem, account);
    }
    write_diagnosis(out, problem, account);
    write_preservation(out, problem, account);
    write_redundancy(out, problem, account);
    if (!account.unknown.empty()) {
        out << '\n';
        write_lines(out, w::labelled(w::note_label, w::unknown_names(problem, account.unknown)));
    }
    ReviewWriter(out, problem, account).write();
    if (account.answer) write_answer(out, problem, account);
}

}  // namespace lossless
