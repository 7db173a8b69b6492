#include "tableau/hashing.h"

#include <algorithm>
#include <random>

namespace lossless::marking {

namespace {

std::uint64_t run_seed() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device() ^ 0x9E3779B97F4A7C15ULL;
    }();
    return seed;
}

std::uint64_t finalize(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

std::uint64_t seeded_hash(std::uint64_t x) { return finalize(x + run_seed()); }

std::uint64_t seeded_hash(std::span<const std::uint32_t> ids) {
    std::uint64_t h = seeded_hash(ids.size());
    for (std::uint32_t id : ids) h = finalize(h ^ (id + run_seed()));
    return h;
}

ListClasses classify(const IdLists& lists) {
    constexpr std::uint32_t empty = 0xFFFFFFFF;
    std::size_t size = 16;
    while (size < 2 * lists.size()) size *= 2;
    std::vector<std::uint32_t> slots(size, empty);  // the first list of a class
    std::vector<std::uint64_t> hashes(size);
    ListClasses out;
    out.class_of.resize(lists.size());
    for (std::uint32_t k = 0; k < lists.size(); ++k) {
        const auto list = lists[k];
        const std::uint64_t h = seeded_hash(list);
        std::size_t s = h & (size - 1);
        for (; slots[s] != empty; s = (s + 1) & (size - 1)) {
            const auto other = lists[slots[s]];
            if (hashes[s] == h && std::equal(list.begin(), list.end(), other.begin(), other.end())) break;
        }
        if (slots[s] == empty) {
            slots[s] = k;
            hashes[s] = h;
            out.class_of[k] = out.count++;
        } else {
            out.class_of[k] = out.class_of[slots[s]];
        }
    }
    return out;
}

}  // namespace lossless::marking
