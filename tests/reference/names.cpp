/*
 * Turns name lists into the column form and hands that to the engine, so the results are those of
 * the column-form overloads.
 */
#include "tests/reference/names.h"

#include "problem/problem.h"
#include "tableau/tableau.h"

namespace lossless {

bool is_lossless(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies) {
    return has_full_row(marking_test(column_form(schemes, universe, dependencies), Until::full_row));
}

FullChase full_chase(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies,
                     std::uint64_t work_budget) {
    // The argument type picks the overload that takes the column form, so this does not call
    // itself.
    return full_chase(column_form(schemes, universe, dependencies), work_budget);
}

Preservation check_preservation(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies,
                                std::uint64_t work_budget) {
    return check_preservation(column_form(schemes, universe, dependencies), work_budget);
}

std::vector<Redundancy> redundant_schemes(const Schemes& schemes, const Universe& universe) {
    // Redundancy is asked of the schemes alone, so the dependency list is empty.
    return redundant_schemes(column_form(schemes, universe, {}));
}

}  // namespace lossless
