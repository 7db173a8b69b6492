#include "explain/explain.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "explain/account.h"
#include "tableau/full_chase.h"

namespace lossless {

namespace {

// Spaces other than the plain one, and characters that show nothing: shown escaped, so
// that a name holding one does not pass for another.
bool invisible(std::uint32_t code) {
    return code == 0xA0 || (code >= 0x2000 && code <= 0x200F) || (code >= 0x2028 && code <= 0x202F) ||
           (code >= 0x205F && code <= 0x2064) || code == 0x3000 || code == 0xFEFF || code == 0xAD;
}

// The length of the UTF-8 sequence starting at `at` when it is one valid, printable
// character, else 0.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return (lead >= 0x20 && lead != 0x7F && lead != '\\') ? 1 : 0;
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code >= 0x80 && code < 0xA0) return 0;  // C1 controls
    if (invisible(code)) return 0;
    return length;
}

// Columns a terminal gives a character: 2 for East Asian wide and fullwidth ones, 0
// for combining marks, 1 for the rest.
std::size_t columns_of(std::uint32_t code) {
    const auto in = [&](std::uint32_t low, std::uint32_t high) { return code >= low && code <= high; };
    if (in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x20D0, 0x20FF) || in(0xFE20, 0xFE2F)) {
        return 0;
    }
    if (in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) || in(0x4E00, 0x9FFF) ||
        in(0xA000, 0xA4CF) || in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) || in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) ||
        in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1F64F) || in(0x1F900, 0x1F9FF) || in(0x20000, 0x3FFFD)) {
        return 2;
    }
    return 1;
}

// Columns on screen. `shown` is valid UTF-8 (display_name makes it so).
std::size_t width_of(std::string_view shown) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < shown.size();) {
        const auto lead = static_cast<unsigned char>(shown[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && at + k < shown.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(shown[at + k]) & 0x3F);
        }
        width += columns_of(code);
        at += length;
    }
    return width;
}

std::string pad(const std::string& text, std::size_t width) {
    return text + std::string(width - std::min(width, width_of(text)), ' ');
}

std::string join(const Problem& problem, std::span<const NameId> ids) {
    std::string out;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k != 0) out += ',';
        out += display_name(problem.name(ids[k]));
    }
    return out;
}

std::string echo(const Problem& problem, std::size_t k) {
    return join(problem, problem.lhs[k]) + "->" + join(problem, problem.rhs[k]);
}

std::string verdict(bool lossless) {
    return lossless ? "vesztes\u00e9gmentes (lossless: the join of the schemes gives back the relation)"
                    : "nem vesztes\u00e9gmentes (not lossless: the join may hold extra tuples)";
}

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Rows numbered from 1 down the side, universe names across; `cell` gives each text.
// Rows numbered from 1 down the side; across, the columns in the order the schemes first
// name them, as textbooks draw a tableau.
template <typename Cell>
void write_table(std::ostream& out, const Problem& problem, const Account& account, Cell cell) {
    const std::size_t rows = problem.schemes.size();
    const std::size_t columns = problem.universe.size();
    if (rows == 0) {
        out << "  (no rows)\n";
        return;
    }
    std::vector<std::vector<std::string>> text(rows + 1, std::vector<std::string>(columns + 1));
    const std::vector<std::uint32_t>& order = account.column_order;
    for (std::size_t c = 0; c < columns; ++c) text[0][c + 1] = display_name(problem.name(problem.universe[order[c]]));
    for (std::size_t r = 0; r < rows; ++r) {
        text[r + 1][0] = std::to_string(r + 1);
        for (std::size_t c = 0; c < columns; ++c) text[r + 1][c + 1] = cell(r, order[c]);
    }
    std::vector<std::size_t> width(columns + 1, 0);
    for (const auto& line : text) {
        for (std::size_t c = 0; c <= columns; ++c) width[c] = std::max(width[c], width_of(line[c]));
    }
    for (const auto& line : text) {
        std::string row = "  " + pad(line[0], width[0]);
        for (std::size_t c = 1; c <= columns; ++c) row += "  " + pad(line[c], width[c]);
        row.erase(row.find_last_not_of(' ') + 1);
        out << row << '\n';
    }
}

std::string own_symbol(std::size_t row) {
    std::string symbol = std::to_string(row + 1);
    symbol.insert(symbol.begin(), 'b');
    return symbol;
}

void write_unknown_note(std::ostream& out, const Problem& problem, const Account& account) {
    const std::vector<NameId>& unknown = account.unknown;
    if (unknown.empty()) return;
    constexpr std::size_t shown = 10;
    std::string names;
    for (std::size_t k = 0; k < std::min(shown, unknown.size()); ++k) {
        names += (k == 0 ? "" : ", ") + display_name(problem.name(unknown[k]));
    }
    if (unknown.size() > shown) names += " and " + std::to_string(unknown.size() - shown) + " more";
    out << "\nNote: no scheme lists " << names
        << "; both chases and the preservation test leave out every dependency that names "
        << (unknown.size() == 1 ? "it" : "one of them") << ".\n";
}

void write_comparison(std::ostream& out, bool marking, std::optional<bool> full) {
    if (!full) return;
    if (marking == *full) {
        out << "\nThe two verdicts agree.\n";
    } else if (*full) {
        out << "\nThe verdicts differ. The marking test never makes two unmarked cells equal, and it\n"
               "lets a dependency act on two rows only when each right-side attribute is marked in\n"
               "one of them; the full chase has neither limit.\n";
    } else {
        out << "\nThe verdicts differ, which the full chase should never allow: please report this\n"
               "problem.\n";
    }
}

// In the summary the result stands on a line labelled "Full chase:"; after the table it
// is a sentence of its own.
enum class ResultLine { labelled, sentence };

void write_full_chase_result(std::ostream& out, const FullChaseAccount& full, ResultLine line) {
    if (full.status == FullChaseAccount::Status::not_run) {
        out << "Full chase: not run, the tableau has more than " << full_chase_cell_limit << " cells.\n";
        return;
    }
    if (full.status == FullChaseAccount::Status::cut_short) {
        out << "Full chase: cut short after " << full_chase_work_budget
            << " units of work (merging symbols and comparing rows); no verdict.\n";
        return;
    }
    std::string found = full.full_row
                            ? "row " + std::to_string(*full.full_row + 1) + " holds only distinguished symbols.\n"
                            : std::string("no row holds only distinguished symbols.\n");
    if (line == ResultLine::labelled) {
        found.insert(0, "Full chase: ");
    } else {
        found[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(found[0])));
    }
    out << found;
    out << "Verdict of the full chase: " << verdict(full.full_row.has_value()) << "\n";
}

// Lists longer than this are given as counts in the summary of a large problem.
constexpr std::size_t longest_list = 20;

void write_preservation(std::ostream& out, const Problem& problem, const Account& account) {
    out << "\nDependency preservation (can each dependency be checked inside the schemes, without a "
           "join?):\n";
    const Preservation& preservation = account.preservation;
    if (!preservation.checked) {
        out << "  not checked: the test would take more than " << preservation_work_budget
            << " steps on this problem.\n";
        return;
    }
    if (preservation.tested == 0) {
        out << "  no dependency to check.\n";
        return;
    }
    if (account.detailed || preservation.lost.size() <= longest_list) {
        for (std::size_t k : preservation.lost) out << "  not preserved: " << echo(problem, k) << '\n';
    }
    if (preservation.lost.empty()) {
        out << "  all dependencies preserved.\n";
    } else {
        out << "  " << preservation.lost.size() << " of " << preservation.tested << " "
            << (preservation.tested == 1 ? "dependency" : "dependencies") << " not preserved.\n";
    }
}

void write_redundancy(std::ostream& out, const Problem& problem, const Account& account) {
    out << "\nRedundant schemes (every name also stands in another scheme):\n";
    const std::vector<Redundancy>& redundant = account.redundant;
    if (redundant.empty()) out << "  none.\n";
    if (account.detailed || redundant.size() <= longest_list) {
        for (const Redundancy& r : redundant) {
            out << "  row " << r.row + 1 << " (" << join(problem, problem.schemes[r.row]) << ") lies within row "
                << r.within + 1 << " (" << join(problem, problem.schemes[r.within]) << ")\n";
        }
    } else {
        out << "  " << redundant.size() << " redundant schemes.\n";
    }
}

void write_summary(std::ostream& out, const Problem& problem, const Account& account) {
    out << "The tableau has " << plural(problem.schemes.size(), "row", "rows") << " and "
        << plural(problem.universe.size(), "column", "columns") << ", too large to show\n(tables and steps "
        << "are shown up to " << explain_max_rows << " rows and " << explain_max_columns << " columns;\n--full shows "
        << "them up to " << full_chase_cell_limit << " cells).\n";
    const std::optional<std::size_t> full = account.marking.full_row;
    out << "\nMarking test: "
        << (full ? "row " + std::to_string(*full + 1) + " is fully marked.\n"
                 : std::string("no row is fully marked.\n"));
    out << "Verdict of the marking test: " << verdict(full.has_value()) << "\n\n";
    write_full_chase_result(out, account.full, ResultLine::labelled);
    write_comparison(out, account.marking.lossless(), account.full.lossless());
}

struct StepsEnd {
    const char* last_pass;  // what the pass that ends the test does
    const char* work;       // what the budget counts
    const char* fast_test;  // where the final tableau comes from when cut short
};

// The line after a list of steps: the pass that ended the test, or where and why the
// list was cut short.
void write_steps_end(std::ostream& out, bool cut_short, std::size_t last_pass, std::size_t steps,
                     const StepsEnd& text) {
    if (!cut_short) {
        out << "  pass " << last_pass + 1 << ": " << text.last_pass << ".\n";
        return;
    }
    out << "  cut short after " << plural(steps, "step", "steps") << ": showing every step would take more than\n  "
        << steps_work_budget << " " << text.work << " on this problem. The tableau below comes from the fast\n  "
        << text.fast_test << ".\n";
}

void write_marking_steps(std::ostream& out, const Problem& problem, const Account& account) {
    out << "\nMarking test, step by step (a dependency marks its right side in two rows that are\n"
           "both marked on its left side, when each right-side attribute is marked in one of them):\n";
    std::size_t last_pass = 0;
    for (const passes::Step& step : account.marking.steps) {
        last_pass = step.pass;
        out << "  pass " << step.pass << ", rows " << step.row_i + 1 << " and " << step.row_j + 1 << ", "
            << echo(problem, step.dependency) << " (" << marking_reason(problem, step) << "): marks ";
        for (std::size_t k = 0; k < step.marked.size(); ++k) {
            const auto [row, column] = step.marked[k];
            out << (k == 0 ? "" : ", ") << display_name(problem.name(problem.universe[column])) << " in row "
                << row + 1;
        }
        out << '\n';
    }
    write_steps_end(
        out, account.marking.steps_cut_short, last_pass, account.marking.steps.size(),
        {"nothing marked; the marking test ends", "name tests", "marking test, which marks the same cells"});
}

std::string join_columns(const Problem& problem, const Account& account, const Columns& unordered) {
    const Columns columns = in_column_order(account, unordered);
    std::string out;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        out += (k == 0 ? "" : ",") + display_name(problem.name(problem.universe[columns[k]]));
    }
    return out;
}

void write_closest(std::ostream& out, const Problem& problem, const Account& account, const char* test,
                   const ClosestRow& closest) {
    out << "\nWhy the " << test << " finds it lossy: row " << closest.row + 1 << " came closest, and it lacks "
        << join_columns(problem, account, closest.lacks) << ".\n";
}

void write_repair(std::ostream& out, const Problem& problem, const Account& account, const Repair& repair) {
    out << "\nA way out: add the scheme " << join_columns(problem, account, repair.add_scheme)
        << ". The full chase then finds the decomposition\nlossless. No name of the scheme can be dropped"
        << (repair.smallest ? ", and no smaller scheme does.\n" : ".\n");
    if (repair.marking_lossless) {
        out << "The marking test agrees.\n";
    } else {
        out << "The marking test still finds it lossy: it needs the scheme "
            << join_columns(problem, account, *repair.marking_scheme)
            << " instead\n(no name of which can be dropped).\n";
    }
}

// For a lossy verdict: where the tests fell short, the keys, and a scheme that repairs it.
void write_diagnosis(std::ostream& out, const Problem& problem, const Account& account) {
    const Diagnosis& d = account.diagnosis;
    if (d.marking) write_closest(out, problem, account, "marking test", *d.marking);
    if (d.full) write_closest(out, problem, account, "full chase", *d.full);
    if (d.keys) {
        out << "\nCandidate keys of the whole relation under the dependencies"
            << (d.keys->complete ? "" : " (the first ones; there are more)") << ":\n";
        for (const Columns& key : d.keys->keys) out << "  " << join_columns(problem, account, key) << '\n';
    }
    if (d.repair) write_repair(out, problem, account, *d.repair);
}

// The schemes and dependencies as the tests see them, then the warnings; a summary
// shows the first of each list and counts the rest.
void write_problem_as_read(std::ostream& out, const Problem& problem, const Account& account) {
    const std::size_t shown = account.detailed ? std::numeric_limits<std::size_t>::max() : longest_list;
    out << "Problem as read:\n";
    if (problem.schemes.size() == 0) out << "  no schemes\n";
    for (std::size_t r = 0; r < std::min(shown, problem.schemes.size()); ++r) {
        out << "  row " << r + 1 << ": " << join(problem, problem.schemes[r]) << '\n';
    }
    if (problem.schemes.size() > shown) out << "  and " << problem.schemes.size() - shown << " more rows\n";
    if (problem.lhs.size() == 0) out << "  no dependencies\n";
    for (std::size_t k = 0; k < std::min(shown, problem.lhs.size()); ++k) {
        out << "  dependency " << k + 1 << ": " << echo(problem, k) << '\n';
    }
    if (problem.lhs.size() > shown) out << "  and " << problem.lhs.size() - shown << " more dependencies\n";
    if (account.warnings.empty()) return;
    out << "\nWarnings (the file may not say what was meant):\n";
    for (std::size_t k = 0; k < std::min(shown, account.warnings.size()); ++k) {
        const Warning& warning = account.warnings[k];
        out << "  line " << warning.line << ": " << warning_message(warning) << '\n';
    }
    if (account.warnings.size() > shown) out << "  and " << account.warnings.size() - shown << " more warnings\n";
}

std::string symbol_text(textbook::Symbol symbol) {
    return symbol == textbook::distinguished ? std::string("a") : own_symbol(symbol);
}

void write_full_chase_steps(std::ostream& out, const Problem& problem, const Account& account) {
    std::size_t last_pass = 0;
    for (const textbook::Step& step : account.full.steps) {
        last_pass = step.pass;
        out << "  pass " << step.pass << ", rows " << step.row_i + 1 << " and " << step.row_j + 1 << ", "
            << echo(problem, step.dependency) << " (" << full_chase_reason(problem, step) << "): ";
        for (std::size_t k = 0; k < step.changes.size(); ++k) {
            const textbook::Change& change = step.changes[k];
            out << (k == 0 ? "" : "; ") << symbol_text(change.from) << " := " << symbol_text(change.to) << " in "
                << display_name(problem.name(problem.universe[change.column]));
        }
        out << '\n';
    }
    write_steps_end(
        out, account.full.steps_cut_short, last_pass, account.full.steps.size(),
        {"nothing changes; the full chase ends", "row comparisons", "full chase, which ends with the same symbols"});
}

void write_details(std::ostream& out, const Problem& problem, const Account& account) {
    out << "Tableau before the chase (a: the column's distinguished symbol, a marked cell;\n"
           "bK: a symbol of row K's own, an unmarked cell):\n\n";
    const auto marking_cell = [](const std::vector<std::vector<bool>>& marked) {
        return [&marked](std::size_t r, std::size_t c) { return marked[r][c] ? std::string("a") : own_symbol(r); };
    };
    write_table(out, problem, account, marking_cell(account.marked_before));
    write_marking_steps(out, problem, account);
    out << "\nTableau after the marking test:\n\n";
    write_table(out, problem, account, marking_cell(account.marked_after));
    const std::optional<std::size_t> full = account.marking.full_row;
    out << '\n'
        << (full ? "Row " + std::to_string(*full + 1) + " is fully marked.\n"
                 : std::string("No row is fully marked.\n"));
    out << "Verdict of the marking test: " << verdict(full.has_value()) << "\n";

    out << "\nFull chase, step by step (two rows that agree on the left side of a dependency are\n"
           "made to agree on its right side: a wins over bK, and of two b symbols the lower row's\n"
           "stays, in every row of the column):\n";
    write_full_chase_steps(out, problem, account);
    out << "\nTableau after the full chase:\n\n";
    if (account.full.status == FullChaseAccount::Status::cut_short) {
        out << "  cut short after " << full_chase_work_budget
            << " units of work (merging symbols and comparing rows):\n  no final tableau and no verdict.\n";
    } else {
        write_table(out, problem, account, [&](std::size_t r, std::size_t c) {
            const std::optional<std::size_t> symbol = account.full.symbols[r][c];
            return symbol ? own_symbol(*symbol) : std::string("a");
        });
        out << '\n';
        write_full_chase_result(out, account.full, ResultLine::sentence);
    }
    write_comparison(out, account.marking.lossless(), account.full.lossless());
}

}  // namespace

std::string warning_message(const Warning& warning) {
    using Kind = Warning::Kind;
    const auto name = [&](std::size_t k) { return display_name(warning.names.at(k)); };
    switch (warning.kind) {
        case Kind::ignored_lines:
            if (warning.line == warning.last_line) {
                return "this line comes after the blank line that ends the dependencies and was ignored";
            }
            return "lines " + std::to_string(warning.line) + "-" + std::to_string(warning.last_line) +
                   " come after the blank line that ends the dependencies and were ignored";
        case Kind::blank_first_line:
            return "the first line is blank, which ends the schemes at once: there are no schemes, and the lines "
                   "after it are read as dependencies";
        case Kind::byte_order_mark:
            return "the file starts with a UTF-8 byte-order mark, which becomes part of the first name";
        case Kind::carriage_returns:
            return "carriage returns inside the line: a carriage return alone does not end a line here, so "
                   "several lines read as one";
        case Kind::empty_name:
            return "an empty name (two commas together, or a comma at an end)";
        case Kind::unusual_space:
            return "the name " + name(0) + " holds an invisible or unusual space character";
        case Kind::similar_names:
            return "the names " + name(0) + " (line " + std::to_string(warning.other_line) + ") and " + name(1) +
                   " differ only in case or in invisible characters; they are two attributes";
        case Kind::several_arrows:
            return "several arrows: only the names before the first and after the last count";
        case Kind::no_arrow:
            return "no ->, so the line reads as a dependency of its names on themselves";
        case Kind::unknown_name:
            return "no scheme lists " + name(0) + ", so this dependency never acts";
    }
    return "";
}

std::string marking_reason(const Problem& problem, const passes::Step& step) {
    const auto column_of = [&](NameId id) { return static_cast<std::size_t>(problem.column[id]); };
    const auto marked_here = [&](std::size_t row, std::size_t column) {
        return std::find(step.marked.begin(), step.marked.end(), std::pair{row, column}) != step.marked.end();
    };
    const auto lhs = problem.lhs[step.dependency];
    std::string reason = lhs.empty() ? "no left side to agree on" : "both marked on " + join(problem, lhs);
    std::string right;
    for (NameId id : problem.rhs[step.dependency]) {
        const std::size_t c = column_of(id);
        const std::string where = marked_here(step.row_i, c)   ? "row " + std::to_string(step.row_j + 1)
                                  : marked_here(step.row_j, c) ? "row " + std::to_string(step.row_i + 1)
                                                               : std::string("both");
        right += (right.empty() ? "" : ", ") + display_name(problem.name(id)) + " in " + where;
    }
    return reason + "; " + right;
}

std::string full_chase_reason(const Problem& problem, const textbook::Step& step) {
    if (step.agreed.empty()) return "no left side to agree on";
    std::string reason = "they agree on ";
    for (std::size_t k = 0; k < step.agreed.size(); ++k) {
        const auto [column, symbol] = step.agreed[k];
        reason += (k == 0 ? "" : ", ") + display_name(problem.name(problem.universe[column])) + " = " +
                  (symbol == textbook::distinguished ? std::string("a") : "b" + std::to_string(symbol + 1));
    }
    return reason;
}

std::string display_name(std::string_view name) {
    std::string shown = json_name(name);
    return shown.empty() ? std::string("\"\"") : shown;
}

std::string json_name(std::string_view name) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        if (const std::size_t length = printable_sequence(name, at)) {
            shown.append(name.substr(at, length));
            at += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(name[at++]);
        shown += "\\x";
        shown += hex[byte >> 4];
        shown += hex[byte & 0xF];
    }
    return shown;
}

void write_text(std::ostream& out, const Problem& problem, const Account& account) {
    out << plural(problem.schemes.size(), "scheme", "schemes") << ", "
        << plural(problem.universe.size(), "attribute", "attributes") << ", "
        << plural(problem.lhs.size(), "dependency", "dependencies") << ".\n\n";
    write_problem_as_read(out, problem, account);
    out << '\n';
    if (account.detailed) {
        write_details(out, problem, account);
    } else {
        write_summary(out, problem, account);
    }
    write_diagnosis(out, problem, account);
    write_preservation(out, problem, account);
    write_redundancy(out, problem, account);
    write_unknown_note(out, problem, account);
}

void write_account(std::ostream& out, const Problem& problem, AccountFormat format, Detail detail) {
    const Account account = compute_account(problem, detail);
    if (format == AccountFormat::json) {
        write_json(out, problem, account);
    } else {
        write_text(out, problem, account);
    }
}

}  // namespace lossless
