// The review of one scheme, or of the whole relation: the dependencies that hold
// within it, its candidate keys and its normal form.
#pragma once

#include <optional>
#include <vector>

#include "base/cut_short.h"
#include "design/dependency.h"
#include "problem/problem.h"

namespace lossless {

enum class NormalForm { first, second, third, boyce_codd };

enum class ViolationReason {
    not_superkey,  // BCNF: the left side is not a superkey
    not_prime,     // 3NF: nor is the right side prime
    part_of_key,   // 2NF: a name outside every key depends on part of a key
};

struct Violation {
    FunctionalDependency dependency;
    ViolationReason reason;
};

struct SchemeReview {
    Columns scheme;                                  // ascending
    std::vector<FunctionalDependency> dependencies;  // a minimal cover of those holding within it
    std::vector<Columns> keys;                       // each ascending, in the order found
    std::optional<NormalForm> normal_form;           // nothing when cut short before deciding
    std::optional<Violation> violation;              // one that keeps it from the next form up
    // Every one that keeps it from the next form up, `violation` first: each dependency
    // of the cover that does, or for 1NF, each name outside every key with a least part
    // of a key that determines it.
    std::vector<Violation> violations;
    bool violations_cut_short = false;  // listing them ran out of its budget: there may be more
    CutShort cut_short = CutShort::no;
};

}  // namespace lossless
