// The one dedupe of id lists, for the tableau library and the design review. Its table
// hashes with the run's seed (base/seeded_hash.h), so no input can choose lists that
// collide: a lookup costs O(1) expected on any input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/seeded_hash.h"
#include "problem/problem.h"

namespace lossless::marking {

// Classes of equal lists: class_of[k] is the class of list k, classes numbered in order
// of their first list. O(total ids) expected.
struct ListClasses {
    LargeVector<std::uint32_t> class_of;
    std::uint32_t count = 0;
};
ListClasses classify(const IdLists& lists);

// Classes of equal pairs (first[k], second[k]) of lists of the same count.
ListClasses classify_pairs(const IdLists& first, const IdLists& second);

}  // namespace lossless::marking
