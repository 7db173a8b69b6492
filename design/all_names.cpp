/*
 * Translates a problem's schemes and dependencies from name ids to column numbers, giving the
 * names no scheme lists columns after the relation's, and translates a column back to its name.
 */
#include "design/all_names.h"

#include <span>

#include "design/review_internal.h"

namespace lossless {

AllNames all_names(const Problem& problem) {
    AllNames names;
    names.relation = problem.universe.size();
    names.outside = unknown_names(problem);
    std::vector<std::uint32_t> column = problem.column;
    for (std::size_t k = 0; k < names.outside.size(); ++k) {
        // With 5 names in the relation and 2 outside it, the outside names get columns 5 and 6.
        // name_of reverses this by subtracting relation.
        column[names.outside[k]] = static_cast<std::uint32_t>(names.relation + k);
    }
    ColumnForm& form = names.form;
    form.columns = names.relation + names.outside.size();
    std::vector<std::uint32_t> scratch;  // one list at a time: there may be millions
    // Returns the shared buffer, so each list must be added to the form before the next call
    // overwrites it.
    const auto columns_of = [&](std::span<const NameId> ids) -> std::vector<std::uint32_t>& {
        scratch.clear();
        for (NameId id : ids) scratch.push_back(column[id]);
        return scratch;
    };
    form.rows.reserve(problem.schemes.size(), problem.schemes.total());
    form.lhs.reserve(problem.lhs.size(), problem.lhs.total());
    form.rhs.reserve(problem.rhs.size(), problem.rhs.total());
    form.dependency.reserve(problem.lhs.size());
    for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
        add_distinct(form.rows, columns_of(problem.schemes[k]));
    }
    // No dependency is skipped, so position k means the same dependency in the form and in the
    // problem.
    for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
        add_distinct(form.lhs, columns_of(problem.lhs[k]));
        add_distinct(form.rhs, columns_of(problem.rhs[k]));
        form.dependency.push_back(k);
    }
    return names;
}

NameId name_of(const Problem& problem, const AllNames& names, std::uint32_t column) {
    return column < names.relation ? problem.universe[column] : names.outside[column - names.relation];
}

}  // namespace lossless
