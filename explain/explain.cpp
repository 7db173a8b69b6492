#include "explain.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "design.h"
#include "full_chase.h"
#include "passes.h"
#include "tableau.h"

namespace lossless {

namespace {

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
    return length;
}

// Characters on screen, counting each UTF-8 character once.
std::size_t width_of(std::string_view shown) {
    return static_cast<std::size_t>(std::count_if(shown.begin(), shown.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string pad(const std::string& text, std::size_t width) {
    return text + std::string(width - std::min(width, width_of(text)), ' ');
}

std::string join(const AttributeList& names) {
    std::string out;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k != 0) out += ',';
        out += display_name(names[k]);
    }
    return out;
}

std::string echo(const Dependency& d) { return join(d.lhs) + "->" + join(d.rhs); }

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
template <typename Cell>
void write_table(std::ostream& out, const SchemeSection& section, Cell cell) {
    const std::size_t rows = section.schemes.size();
    const std::size_t columns = section.universe.size();
    if (rows == 0) {
        out << "  (no rows)\n";
        return;
    }
    std::vector<std::vector<std::string>> text(rows + 1, std::vector<std::string>(columns + 1));
    for (std::size_t c = 0; c < columns; ++c) text[0][c + 1] = display_name(section.universe[c]);
    for (std::size_t r = 0; r < rows; ++r) {
        text[r + 1][0] = std::to_string(r + 1);
        for (std::size_t c = 0; c < columns; ++c) text[r + 1][c + 1] = cell(r, c);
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

void write_unknown_note(std::ostream& out, const Problem& problem) {
    const std::vector<NameId> unknown = unknown_names(problem);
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

// The full chase's verdict, or nothing when it was not run or not finished.
std::optional<bool> full_verdict(const std::optional<FullChase>& full) {
    if (!full || full->cut_short) return std::nullopt;
    return first_distinguished_row(*full).has_value();
}

void write_full_chase_result(std::ostream& out, const std::optional<FullChase>& full, bool labelled) {
    if (!full) {
        out << "Full chase: not run, the tableau has more than " << full_chase_cell_limit << " cells.\n";
        return;
    }
    if (full->cut_short) {
        out << "Full chase: cut short after " << full_chase_work_budget
            << " units of work (merging symbols and comparing rows); no verdict.\n";
        return;
    }
    const std::optional<std::size_t> row = first_distinguished_row(*full);
    std::string found = row ? "row " + std::to_string(*row + 1) + " holds only distinguished symbols.\n"
                            : std::string("no row holds only distinguished symbols.\n");
    if (labelled) {
        found.insert(0, "Full chase: ");
    } else {
        found[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(found[0])));
    }
    out << found;
    out << "Verdict of the full chase: " << verdict(row.has_value()) << "\n";
}

// Marks in `tableau` every cell the fast marking test marks; values stay 0 or 1.
void complete_marks(passes::Tableau& tableau, const SchemeSection& section, const Dependencies& dependencies) {
    Tableau fast = build_tableau(section.schemes, section.universe);
    chase(fast, dependencies);
    for (std::size_t r = 0; r < tableau.size(); ++r) {
        for (std::size_t c = 0; c < tableau[r].size(); ++c) {
            if (tableau[r][c] == 0 && is_marked(fast, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c))) {
                tableau[r][c] = 1;
            }
        }
    }
}

// Lists longer than this are given as counts in the summary of a large problem.
constexpr std::size_t longest_list = 20;

void write_design(std::ostream& out, const Problem& problem, const ColumnForm& form, bool summary) {
    out << "\nDependency preservation (can each dependency be checked inside the schemes, without a "
           "join?):\n";
    const Preservation preservation = check_preservation(form);
    if (!preservation.checked) {
        out << "  not checked: the test would take more than " << preservation_work_budget
            << " steps on this problem.\n";
    } else if (preservation.tested == 0) {
        out << "  no dependency to check.\n";
    } else {
        if (!summary || preservation.lost.size() <= longest_list) {
            for (std::size_t k : preservation.lost) out << "  not preserved: " << echo(problem, k) << '\n';
        }
        if (preservation.lost.empty()) {
            out << "  all dependencies preserved.\n";
        } else {
            out << "  " << preservation.lost.size() << " of " << preservation.tested << " "
                << (preservation.tested == 1 ? "dependency" : "dependencies") << " not preserved.\n";
        }
    }

    out << "\nRedundant schemes (every name also stands in another scheme):\n";
    const std::vector<Redundancy> redundant = redundant_schemes(form);
    if (redundant.empty()) out << "  none.\n";
    if (!summary || redundant.size() <= longest_list) {
        for (const Redundancy& r : redundant) {
            out << "  row " << r.row + 1 << " (" << join(problem, problem.schemes[r.row]) << ") lies within row "
                << r.within + 1 << " (" << join(problem, problem.schemes[r.within]) << ")\n";
        }
    } else {
        out << "  " << redundant.size() << " redundant schemes.\n";
    }
}

void write_summary(std::ostream& out, const Problem& problem, const ColumnForm& form) {
    out << "The tableau has " << plural(form.rows.size(), "row", "rows") << " and "
        << plural(form.columns, "column", "columns") << ", too large to show\n(tables and steps "
        << "are shown up to " << explain_max_rows << " rows and " << explain_max_columns << " columns).\n";
    const std::optional<std::size_t> full = first_full_row(marking_test(form, Until::full_row));
    out << "\nMarking test: "
        << (full ? "row " + std::to_string(*full + 1) + " is fully marked.\n" : std::string("no row is fully marked.\n"));
    out << "Verdict of the marking test: " << verdict(full.has_value()) << "\n\n";
    const std::optional<FullChase> chased = full_chase(form);
    write_full_chase_result(out, chased, true);
    write_comparison(out, full.has_value(), full_verdict(chased));
    write_design(out, problem, form, true);
}

void write_details(std::ostream& out, const Problem& problem, const ColumnForm& form) {
    const SchemeSection section = scheme_section(problem);
    const Dependencies dependencies = dependency_list(problem);
    out << "Rows (schemes):\n";
    if (section.schemes.empty()) out << "  (none)\n";
    for (std::size_t r = 0; r < section.schemes.size(); ++r) {
        out << "  " << r + 1 << ": " << join(section.schemes[r]) << '\n';
    }
    out << "\nTableau before the chase (a: the column's distinguished symbol, a marked cell;\n"
           "bK: a symbol of row K's own, an unmarked cell):\n\n";
    passes::TableauSetup setup = passes::build_tableau(section.schemes, section.universe);
    const auto marking_cell = [&](std::size_t r, std::size_t c) {
        return setup.tableau[r][c] != 0 ? std::string("a") : own_symbol(r);
    };
    write_table(out, section, marking_cell);

    out << "\nMarking test, step by step (a dependency marks its right side in two rows that are\n"
           "both marked on its left side, when each right-side attribute is marked in one of them):\n";
    std::size_t last_pass = 0;
    std::size_t steps = 0;
    const bool finished = passes::chase(setup.tableau, setup.column, dependencies, [&](const passes::Step& step) {
        last_pass = step.pass;
        ++steps;
        out << "  pass " << step.pass << ", rows " << step.row_i + 1 << " and " << step.row_j + 1 << ", "
            << echo(dependencies[step.dependency]) << ": marks ";
        for (std::size_t k = 0; k < step.marked.size(); ++k) {
            const auto [row, column] = step.marked[k];
            out << (k == 0 ? "" : ", ") << display_name(section.universe[column]) << " in row " << row + 1;
        }
        out << '\n';
    }, marking_steps_work_budget);
    if (finished) {
        out << "  pass " << last_pass + 1 << ": nothing marked; the marking test ends.\n";
    } else {
        out << "  cut short after " << plural(steps, "step", "steps") << ": showing every step would take more than\n  "
            << marking_steps_work_budget << " name tests on this problem. The tableau below comes from the fast\n"
            << "  marking test, which marks the same cells.\n";
        complete_marks(setup.tableau, section, dependencies);
    }
    out << "\nTableau after the marking test:\n\n";
    write_table(out, section, marking_cell);
    std::optional<std::size_t> full;
    for (std::size_t r = 0; r < setup.tableau.size() && !full; ++r) {
        const auto& row = setup.tableau[r];
        if (std::none_of(row.begin(), row.end(), [](std::int32_t cell) { return cell == 0; })) full = r;
    }
    out << '\n' << (full ? "Row " + std::to_string(*full + 1) + " is fully marked.\n" : std::string("No row is fully marked.\n"));
    out << "Verdict of the marking test: " << verdict(full.has_value()) << "\n";

    out << "\nFull chase (two rows that agree on the left side of a dependency are made to agree on\n"
           "its right side: a wins over bK, and of two b symbols the lower row's stays), until\n"
           "nothing changes:\n\n";
    const std::optional<FullChase> chased = full_chase(form);
    if (chased->cut_short) {
        out << "  cut short after " << full_chase_work_budget
            << " units of work (merging symbols and comparing rows):\n  no final tableau and no verdict.\n";
    } else {
        write_table(out, section, [&](std::size_t r, std::size_t c) {
            const std::optional<std::size_t> symbol = symbol_row(*chased, r, c);
            return symbol ? own_symbol(*symbol) : std::string("a");
        });
        out << '\n';
        write_full_chase_result(out, chased, false);
    }
    write_comparison(out, full.has_value(), full_verdict(chased));
    write_design(out, problem, form, false);
}

}  // namespace

std::string display_name(std::string_view name) {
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
    return shown.empty() ? std::string("\"\"") : shown;
}

void write_account(std::ostream& out, const Problem& problem) {
    out << plural(problem.schemes.size(), "scheme", "schemes") << ", "
        << plural(problem.universe.size(), "attribute", "attributes") << ", "
        << plural(problem.lhs.size(), "dependency", "dependencies") << ".\n\n";
    const ColumnForm form = column_form(problem);
    if (problem.schemes.size() > explain_max_rows || problem.universe.size() > explain_max_columns) {
        write_summary(out, problem, form);
    } else {
        write_details(out, problem, form);
    }
    write_unknown_note(out, problem);
}

}  // namespace lossless
