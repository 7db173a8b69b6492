// Schemes that add nothing to a decomposition: every name of theirs stands in another.
#pragma once

#include <cstddef>
#include <vector>

#include "problem/problem.h"

namespace lossless {

struct Redundancy {
    std::size_t row;     // the scheme that adds nothing
    std::size_t within;  // a scheme holding all its names (the first of equal ones is kept)
};

// Schemes whose names all stand in another scheme, in row order.
std::vector<Redundancy> redundant_schemes(const ColumnForm& form);

}  // namespace lossless
