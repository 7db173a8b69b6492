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

namespace {

// Classes of `count` items, given each one's hash and whether two are equal: open
// addressing over slots that keep the high half of their item's hash beside it, so that
// a probe reads one slot and only compares items whose hashes agree. The hashes are
// computed first, in order, so each item's slot can be fetched while earlier items are
// placed (tables of millions of slots miss the cache on every probe).
constexpr std::uint32_t empty = 0xFFFFFFFF;

struct Slot {
    std::uint32_t item = empty;  // the first item of a class
    std::uint32_t tag = 0;
};

template <typename Hash, typename Equal>
ListClasses classify_by(std::size_t count, Hash hash_of, Equal equal) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    const std::size_t mask = size - 1;
    LargeVector<Slot> slots(size);
    LargeVector<std::uint64_t> hashes(count);
    for (std::size_t k = 0; k < count; ++k) hashes[k] = hash_of(k);
    ListClasses out;
    out.class_of.resize(count);
    constexpr std::size_t ahead = 16;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (k + ahead < count) __builtin_prefetch(&slots[hashes[k + ahead] & mask]);
        const std::uint64_t h = hashes[k];
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        std::size_t s = h & mask;
        for (; slots[s].item != empty; s = (s + 1) & mask) {
            if (slots[s].tag == tag && equal(k, slots[s].item)) break;
        }
        if (slots[s].item == empty) {
            slots[s] = {k, tag};
            out.class_of[k] = out.count++;
        } else {
            out.class_of[k] = out.class_of[slots[s].item];
        }
    }
    return out;
}

bool same(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

ListClasses classify(const IdLists& lists) {
    return classify_by(
        lists.size(), [&](std::size_t k) { return seeded_hash(lists[k]); },
        [&](std::size_t a, std::size_t b) { return same(lists[a], lists[b]); });
}

ListClasses classify_pairs(const IdLists& first, const IdLists& second) {
    return classify_by(
        first.size(), [&](std::size_t k) { return seeded_hash(seeded_hash(first[k]) ^ seeded_hash(second[k])); },
        [&](std::size_t a, std::size_t b) { return same(first[a], first[b]) && same(second[a], second[b]); });
}

}  // namespace lossless::marking
