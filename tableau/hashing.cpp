#include "tableau/hashing.h"

#include <algorithm>

#include "base/open_table.h"

namespace lossless::marking {

namespace {

// Classes of `count` items, given each one's hash and whether two are equal: open
// addressing over slots that keep the high half of their item's hash beside it, so that
// a probe reads one slot and only compares items whose hashes agree. The hashes are
// computed first, in order, so each item's slot can be fetched while earlier items are
// placed (tables of millions of slots miss the cache on every probe). A slot is all
// zero when empty.
struct Slot {
    std::uint32_t item_plus_one;  // the first item of a class
    std::uint32_t tag;
};
struct SlotPolicy {
    static bool empty(const Slot& slot) { return slot.item_plus_one == 0; }
};

template <typename Hash, typename Equal>
ListClasses classify_by(std::size_t count, Hash hash_of, Equal equal) {
    OpenTable<Slot, SlotPolicy> slots(count, 16);  // never grows: at most `count` classes
    LargeVector<std::uint64_t> hashes(count);
    for (std::size_t k = 0; k < count; ++k) hashes[k] = hash_of(k);
    ListClasses out;
    out.class_of.resize(count);
    constexpr std::size_t ahead = 16;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (k + ahead < count) slots.prefetch(hashes[k + ahead]);
        const std::uint64_t h = hashes[k];
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        Slot& slot = slots.probe(h, [&](const Slot& at) { return at.tag == tag && equal(k, at.item_plus_one - 1); });
        if (slot.item_plus_one == 0) {
            slot = {k + 1, tag};
            out.class_of[k] = out.count++;
        } else {
            out.class_of[k] = out.class_of[slot.item_plus_one - 1];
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
