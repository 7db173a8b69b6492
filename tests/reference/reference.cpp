#include "reference.h"

#include <algorithm>
#include <optional>

namespace lossless::reference {

SchemeSection read_schemes(std::istream& problem) {
    SchemeSection section;
    std::string line;
    while (std::getline(problem, line) && !trim(line).empty()) {
        section.schemes.push_back(split(line, ","));
        Universe merged = section.universe;
        merged.insert(merged.end(), section.schemes.back().begin(), section.schemes.back().end());
        std::sort(merged.begin(), merged.end());
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        section.universe = std::move(merged);
    }
    return section;
}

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

using Columns = std::vector<std::optional<std::size_t>>;

Columns columns_of(const AttributeList& names, const ColumnMap& column) {
    Columns columns;
    for (const Name& name : names) {
        const auto found = column.find(name);
        columns.push_back(found == column.end() ? std::nullopt
                                                : std::optional<std::size_t>(found->second));
    }
    return columns;
}

bool marked(const std::vector<std::int32_t>& row, const std::optional<std::size_t>& c) {
    return c && row[*c] != 0;
}

}  // namespace

void chase(Tableau& tableau, const ColumnMap& column, const Dependencies& dependencies) {
    std::vector<std::pair<Columns, Columns>> resolved;
    for (const Dependency& d : dependencies) {
        resolved.emplace_back(columns_of(d.lhs, column), columns_of(d.rhs, column));
    }
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < tableau.size(); ++i) {
            for (std::size_t j = i + 1; j < tableau.size(); ++j) {
                auto& row_i = tableau[i];
                auto& row_j = tableau[j];
                for (const auto& [lhs, rhs] : resolved) {
                    const bool left = std::all_of(lhs.begin(), lhs.end(), [&](const auto& c) {
                        return marked(row_i, c) && marked(row_j, c);
                    });
                    if (!left) continue;
                    const bool right = std::all_of(rhs.begin(), rhs.end(), [&](const auto& c) {
                        return marked(row_i, c) || marked(row_j, c);
                    });
                    if (!right) continue;
                    // Both tests passed, so every column below is known.
                    std::int32_t m = 0;
                    for (const auto* side : {&lhs, &rhs}) {
                        for (const auto& c : *side) m = std::max({m, row_i[*c], row_j[*c]});
                    }
                    for (const auto& c : rhs) {
                        if (row_i[*c] == 0) {
                            row_i[*c] = m + 1;
                            changed = true;
                        }
                        if (row_j[*c] == 0) {
                            row_j[*c] = m + 1;
                            changed = true;
                        }
                    }
                }
            }
        }
    }
}

bool has_full_row(const Tableau& tableau) {
    return std::any_of(tableau.begin(), tableau.end(), [](const auto& row) {
        return std::none_of(row.begin(), row.end(), [](std::int32_t cell) { return cell == 0; });
    });
}

bool is_lossless(const Schemes& schemes, const Universe& universe,
                 const Dependencies& dependencies) {
    TableauSetup setup = build_tableau(schemes, universe);
    chase(setup.tableau, setup.column, dependencies);
    return has_full_row(setup.tableau);
}

}  // namespace lossless::reference
