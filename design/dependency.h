// A functional dependency on columns, the form in which the design review reports
// every dependency it derives.
#pragma once

#include "problem/problem.h"

namespace lossless {

// A dependency on columns, both sides ascending and distinct.
struct FunctionalDependency {
    Columns lhs;
    Columns rhs;
    bool operator==(const FunctionalDependency&) const = default;
};

}  // namespace lossless
