// The engines on problems given as lists of names, as the tests write them: each turns
// the names into the column form (problem/problem.h) and runs the engine on that, the
// one way product code goes in.
#pragma once

#include <cstdint>
#include <vector>

#include "design/preservation.h"
#include "design/redundancy.h"
#include "problem/names.h"
#include "tableau/full_chase.h"

namespace lossless {

// The marking test's verdict.
bool is_lossless(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies);

FullChase full_chase(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies,
                     std::uint64_t work_budget = full_chase_work_budget);

Preservation check_preservation(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies,
                                std::uint64_t work_budget = preservation_work_budget);

std::vector<Redundancy> redundant_schemes(const Schemes& schemes, const Universe& universe);

}  // namespace lossless
