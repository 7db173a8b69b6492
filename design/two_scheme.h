// The two-scheme test: a decomposition into two schemes is lossless exactly when the
// names they share determine one of them.
#pragma once

#include <cstddef>
#include <optional>

#include "problem/problem.h"
#include "tableau/closure.h"

namespace lossless {

struct TwoSchemeTest {
    Columns common;
    std::optional<std::size_t> determines;  // 0 or 1: the scheme the common names determine
};

// Nothing unless `form` has exactly two schemes. `engine` closes under every
// dependency; its last closure is that of the common names.
std::optional<TwoSchemeTest> two_scheme_test(const ColumnForm& form, ClosureEngine& engine);

}  // namespace lossless
