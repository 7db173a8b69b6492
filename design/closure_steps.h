// Attribute closures step by step, as the account shows them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/cut_short.h"
#include "design/all_names.h"
#include "problem/problem.h"

namespace lossless {

struct ClosureStep {
    std::size_t dependency;  // its place among all dependencies, from 0
    Columns added;           // ascending
};

// X+ as textbooks take it: of the dependencies whose left side is already reached, the
// first as written adds its right side, until none adds anything.
struct AttributeClosure {
    Columns of;       // ascending, distinct
    Columns closure;  // ascending
    std::vector<ClosureStep> steps;
    CutShort cut_short = CutShort::no;
};

AttributeClosure closure_steps(const AllNames& names, Columns of, std::uint64_t work_budget);

}  // namespace lossless
