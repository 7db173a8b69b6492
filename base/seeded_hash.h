// Seeded hashing: every hash in the program mixes in a seed drawn once per run, so no
// input can choose keys that collide, and a lookup in a table keyed by these hashes
// costs O(1) expected on any input. Hashes differ from run to run: nothing may depend on
// their values or on the order of a table's slots beyond what a run does with it.
#pragma once

#include <cstdint>
#include <span>

namespace lossless {

// This run's seed, drawn from the system on first use.
std::uint64_t run_seed();

// A 64-bit mix of `x` under this run's seed (a strong finalizer: every input bit reaches
// every output bit).
std::uint64_t seeded_hash(std::uint64_t x);

// The hash of a list of ids, under this run's seed.
std::uint64_t seeded_hash(std::span<const std::uint32_t> ids);

}  // namespace lossless
