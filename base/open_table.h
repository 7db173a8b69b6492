// The one open-addressing hash table of the program. Its contract:
// - A slot is a trivial struct its user defines; the all-zero slot is the empty one, and
//   `Policy::empty(slot)` says whether a slot is. Storage starts zeroed (ZeroedArray), so a
//   table of millions of slots costs no writes up front.
// - The user hashes its keys with seeded_hash (or mixes in run_seed()), so no input can
//   choose keys that collide. Slots are probed linearly from `hash & mask`.
// - `probe` returns the first slot on a key's way that is empty or that the user's test
//   accepts: one probe both finds and makes room. After filling an empty slot the user
//   calls `added`, which doubles the table past half full, placing each slot again by
//   `Policy::hash(slot)`. A table sized up front for all it will hold never calls it, and
//   its policy needs no hash.
// - The order of slots depends on the seed: a user that walks them must not let that
//   order reach its output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/large_pages.h"
#include "base/seeded_hash.h"

namespace lossless {

template <typename Slot, typename Policy>
class OpenTable {
public:
    // Room for `expected` slots at most half full, and at least `least` slots.
    explicit OpenTable(std::size_t expected = 0, std::size_t least = 64) {
        std::size_t size = least;
        while (size < 2 * expected) size *= 2;
        slots_ = ZeroedArray<Slot>(size);
        mask_ = size - 1;
    }

    // The first slot from `hash` on that is empty or for which `accept(slot)` holds.
    template <typename Accept>
    Slot& probe(std::uint64_t hash, Accept accept) {
        for (std::size_t s = hash & mask_;; s = (s + 1) & mask_) {
            Slot& slot = slots_[s];
            if (Policy::empty(slot) || accept(slot)) return slot;
        }
    }
    template <typename Accept>
    const Slot& probe(std::uint64_t hash, Accept accept) const {
        for (std::size_t s = hash & mask_;; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (Policy::empty(slot) || accept(slot)) return slot;
        }
    }

    // Counts a slot just filled, growing the table past half full: slots probed before
    // are no longer valid.
    void added() {
        if (2 * ++count_ > slots_.size()) grow();
    }

    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

    std::size_t size() const { return count_; }

    // Calls `f(slot)` on every slot filled, in an order that depends on the seed.
    template <typename F>
    void for_each(F f) const {
        for (std::size_t s = 0; s < slots_.size(); ++s) {
            if (!Policy::empty(slots_[s])) f(slots_[s]);
        }
    }

private:
    void grow() {
        ZeroedArray<Slot> old(2 * slots_.size());
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        for (std::size_t k = 0; k < old.size(); ++k) {
            if (Policy::empty(old[k])) continue;
            std::size_t s = Policy::hash(old[k]) & mask_;
            while (!Policy::empty(slots_[s])) s = (s + 1) & mask_;
            slots_[s] = old[k];
        }
    }

    ZeroedArray<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

// The slot of a table from 64-bit keys to 32-bit ids, placed by seeded_hash(key).
struct IdSlot {
    std::uint64_t key;
    std::uint32_t id_plus_one;  // 0: empty

    struct Policy {
        static bool empty(const IdSlot& slot) { return slot.id_plus_one == 0; }
        static std::uint64_t hash(const IdSlot& slot) { return seeded_hash(slot.key); }
    };
};

}  // namespace lossless
