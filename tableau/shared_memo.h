// Internal to tableau/: the engine's memo of closures and its table of the nodes made
// this round, both on the seeded open-addressing table (base/open_table.h).
//
// Contract: entries last until `clear`, which the engine calls whenever the nodes or the
// components they are keyed by may change (each round, and after a renumbering). A key's
// first entry is the one found; nothing walks the tables, so their order never shows.
#pragma once

#include <cstdint>

#include "base/open_table.h"
#include "base/seeded_hash.h"

namespace lossless::marking::shared {

// (node, column) -> the node of their closure, on the seeded table.
class Memo {
public:
    void clear() { table_ = Table(); }
    std::uint32_t find(std::uint32_t node, std::uint32_t column) const {
        const std::uint64_t key = key_of(node, column);
        return table_.probe(seeded_hash(key), [&](const Slot& at) { return at.key == key; }).value_plus_one - 1;
    }
    // Adds an entry, after any for the same key (which `find` keeps returning).
    void insert(std::uint32_t node, std::uint32_t column, std::uint32_t to) {
        const std::uint64_t key = key_of(node, column);
        table_.probe(seeded_hash(key), [](const Slot&) { return false; }) = {key, to + 1};
        table_.added();
    }

private:
    struct Slot {
        std::uint64_t key;
        std::uint32_t value_plus_one;  // 0: empty
    };
    struct Policy {
        static bool empty(const Slot& slot) { return slot.value_plus_one == 0; }
        static std::uint64_t hash(const Slot& slot) { return seeded_hash(slot.key); }
    };
    using Table = OpenTable<Slot, Policy>;
    static std::uint64_t key_of(std::uint32_t node, std::uint32_t column) {
        return (std::uint64_t{node} << 32) | column;
    }

    Table table_;
};

// The nodes made this round for rows closed alone or brought up, by a seeded hash of
// their parent and delta; several nodes may share a hash.
class KeptNodes {
public:
    void clear() { table_ = Table(); }
    // The node of `hash` that `same` accepts, or none after recording `make()` under it.
    template <typename Same, typename Make>
    std::uint32_t find_or_make(std::uint64_t hash, Same same, Make make) {
        Slot& slot = table_.probe(hash, [&](const Slot& at) { return at.hash == hash && same(at.node_plus_one - 1); });
        if (slot.node_plus_one != 0) return slot.node_plus_one - 1;
        const std::uint32_t node = make();
        slot = {hash, node + 1};
        table_.added();
        return node;
    }

private:
    struct Slot {
        std::uint64_t hash;
        std::uint32_t node_plus_one;  // 0: empty
    };
    struct Policy {
        static bool empty(const Slot& slot) { return slot.node_plus_one == 0; }
        static std::uint64_t hash(const Slot& slot) { return slot.hash; }
    };
    using Table = OpenTable<Slot, Policy>;

    Table table_;
};

}  // namespace lossless::marking::shared
