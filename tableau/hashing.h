// Seeded hashing and the one dedupe of id lists, for the tableau library and the
// design review.
//
// Every table here hashes with a seed drawn once per run, so no input can choose keys
// that collide: a lookup costs O(1) expected on any input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "problem/model.h"

namespace lossless::marking {

// A 64-bit mix of `x` under this run's seed (a strong finalizer: every input bit reaches
// every output bit).
std::uint64_t seeded_hash(std::uint64_t x);

// The hash of a list of ids, under this run's seed.
std::uint64_t seeded_hash(std::span<const std::uint32_t> ids);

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
