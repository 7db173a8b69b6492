#include "tests/reference/passes.h"

#include <algorithm>

namespace lossless::passes {

TableauSetup build_tableau(const Schemes& schemes, const Universe& universe) {
    TableauSetup setup;
    setup.tableau.assign(schemes.size(), std::vector<std::int32_t>(universe.size(), 0));
    for (std::size_t c = 0; c < universe.size(); ++c) setup.column.emplace(universe[c], c);
    for (std::size_t k = 0; k < schemes.size(); ++k) {
        for (const Name& name : schemes[k]) ++setup.tableau[k][setup.column.at(name)];
    }
    return setup;
}

namespace {

// Every cell access goes through the name-to-column map, as a hand-run chase looks
// names up; a name the map lacks is unmarked.
bool marked(const std::vector<std::int32_t>& row, const ColumnMap& column, const Name& name) {
    const auto found = column.find(name);
    return found != column.end() && row[found->second] != 0;
}

std::int32_t& cell(std::vector<std::int32_t>& row, const ColumnMap& column, const Name& name) {
    return row[column.at(name)];
}

}  // namespace

namespace {

using Row = std::vector<std::int32_t>;

// Both rows marked on every left-side name, and each right-side name marked in one.
bool passes_both_tests(const Row& row_i, const Row& row_j, const ColumnMap& column, const Dependency& d) {
    const bool left = std::all_of(d.lhs.begin(), d.lhs.end(),
                                  [&](const Name& x) { return marked(row_i, column, x) && marked(row_j, column, x); });
    return left && std::all_of(d.rhs.begin(), d.rhs.end(),
                               [&](const Name& y) { return marked(row_i, column, y) || marked(row_j, column, y); });
}

// Marks the right side in both rows with one more than the largest cell the rule reads
// (all read before any is changed); the step lists the cells it marked.
void mark_right_side(Row& row_i, Row& row_j, const ColumnMap& column, const Dependency& d, Step& step) {
    // Both tests passed, so every name below has a column.
    std::int32_t m = 0;
    for (const auto* side : {&d.lhs, &d.rhs}) {
        for (const Name& n : *side) m = std::max({m, cell(row_i, column, n), cell(row_j, column, n)});
    }
    for (const Name& y : d.rhs) {
        if (cell(row_i, column, y) == 0) {
            cell(row_i, column, y) = m + 1;
            step.marked.emplace_back(step.row_i, column.at(y));
        }
        if (cell(row_j, column, y) == 0) {
            cell(row_j, column, y) = m + 1;
            step.marked.emplace_back(step.row_j, column.at(y));
        }
    }
}

}  // namespace

bool run_marking_test(Tableau& tableau, const ColumnMap& column, const Dependencies& dependencies,
                      const StepObserver& on_step, std::uint64_t work_budget) {
    std::uint64_t work = 0;
    bool changed = true;
    for (std::size_t pass = 1; changed; ++pass) {
        changed = false;
        for (std::size_t i = 0; i < tableau.size(); ++i) {
            for (std::size_t j = i + 1; j < tableau.size(); ++j) {
                for (std::size_t d = 0; d < dependencies.size(); ++d) {
                    work += 1 + dependencies[d].lhs.size() + dependencies[d].rhs.size();
                    if (work > work_budget) return false;
                    if (!passes_both_tests(tableau[i], tableau[j], column, dependencies[d])) continue;
                    Step step{pass, i, j, d, {}};
                    mark_right_side(tableau[i], tableau[j], column, dependencies[d], step);
                    if (step.marked.empty()) continue;
                    changed = true;
                    if (on_step) on_step(step);
                }
            }
        }
    }
    return true;
}

bool has_full_row(const Tableau& tableau) {
    return std::any_of(tableau.begin(), tableau.end(), [](const auto& row) {
        return std::none_of(row.begin(), row.end(), [](std::int32_t cell) { return cell == 0; });
    });
}

bool is_lossless(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies) {
    TableauSetup setup = build_tableau(schemes, universe);
    run_marking_test(setup.tableau, setup.column, dependencies);
    return has_full_row(setup.tableau);
}

}  // namespace lossless::passes
