/*
 * Draws one seed per process and mixes it into every hash through a shared finalizer.
 */
#include "base/seeded_hash.h"

#include <random>

namespace lossless {

namespace {

std::uint64_t finalize(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

std::uint64_t run_seed() {
    // Initialised once, even if several threads make the first call together.
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device() ^ 0x9E3779B97F4A7C15ULL;
    }();
    return seed;
}

std::uint64_t seeded_hash(std::uint64_t x) { return finalize(x + run_seed()); }

std::uint64_t seeded_hash(std::span<const std::uint32_t> ids) {
    // Starts from the length and chains each id, so {1, 2} and {2, 1} mix differently.
    std::uint64_t h = seeded_hash(ids.size());
    for (std::uint32_t id : ids) h = finalize(h ^ (id + run_seed()));
    return h;
}

}  // namespace lossless
