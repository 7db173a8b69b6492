/*
 * Intersects the two schemes, closes the common names once, and checks each scheme in turn against
 * that one closure.
 */
#include "design/two_scheme.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace lossless {

std::optional<TwoSchemeTest> two_scheme_test(const ColumnForm& form, ClosureEngine& all) {
    if (form.rows.size() != 2) return std::nullopt;
    const auto first = form.rows[0];
    const auto second = form.rows[1];
    TwoSchemeTest test;
    // Both rows must be sorted: {0,1} and {1,2} give {1}.
    std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(test.common));
    all.close(test.common);
    const auto determined = [&](std::span<const std::uint32_t> scheme) {
        return std::all_of(scheme.begin(), scheme.end(), [&](std::uint32_t c) { return all.reached(c); });
    };
    // When both schemes are determined, the first one is reported.
    if (determined(first)) {
        test.determines = 0;
    } else if (determined(second)) {
        test.determines = 1;
    }
    return test;
}

}  // namespace lossless
