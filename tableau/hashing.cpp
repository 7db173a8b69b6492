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

// Open addressing over slots that keep the high half of their list's hash beside it, so
// that a probe reads one slot and only compares lists whose hashes agree; the hashes are
// computed first, in order, so each list's slot can be fetched while earlier lists are
// placed (tables of millions of slots miss the cache on every probe).
ListClasses classify(const IdLists& lists) {
    constexpr std::uint32_t empty = 0xFFFFFFFF;
    struct Slot {
        std::uint32_t list = empty;  // the first list of a class
        std::uint32_t tag = 0;
    };
    std::size_t size = 16;
    while (size < 2 * lists.size()) size *= 2;
    const std::size_t mask = size - 1;
    std::vector<Slot> slots(size);
    std::vector<std::uint64_t> hashes(lists.size());
    for (std::size_t k = 0; k < lists.size(); ++k) hashes[k] = seeded_hash(lists[k]);
    ListClasses out;
    out.class_of.resize(lists.size());
    constexpr std::size_t ahead = 16;
    for (std::uint32_t k = 0; k < lists.size(); ++k) {
        if (k + ahead < lists.size()) __builtin_prefetch(&slots[hashes[k + ahead] & mask]);
        const auto list = lists[k];
        const std::uint64_t h = hashes[k];
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        std::size_t s = h & mask;
        for (; slots[s].list != empty; s = (s + 1) & mask) {
            if (slots[s].tag != tag) continue;
            const auto other = lists[slots[s].list];
            if (std::equal(list.begin(), list.end(), other.begin(), other.end())) break;
        }
        if (slots[s].list == empty) {
            slots[s] = {k, tag};
            out.class_of[k] = out.count++;
        } else {
            out.class_of[k] = out.class_of[slots[s].list];
        }
    }
    return out;
}

}  // namespace lossless::marking
