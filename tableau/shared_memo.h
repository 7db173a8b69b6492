// Internal to tableau/: the engine's memo of closures and its table of the nodes made
// this round, both on the seeded open-addressing table (base/open_table.h).
//
// Contract: entries last until `clear`, which the engine calls whenever the nodes or
// the components they are keyed by may change (each round, and after a renumbering).
// The engine adds each key once (the memo's entries only after a lookup found none); a
// key given twice would keep both, and a lookup return either. Nothing walks the
// tables, so the order of their slots, which the run's seed decides, never shows.
#pragma once

#include <cstdint>

#include "base/open_table.h"
#include "base/seeded_hash.h"
#include "tableau/shared_nodes.h"

namespace lossless::marking::shared {

// 64-bit keys to 32-bit ids on the seeded table; a key may hold several ids.
class IdTable {
public:
    void clear() { table_ = Table(); }
    // The first id under `key` that `accept` takes, or none.
    template <typename Accept>
    std::uint32_t find(std::uint64_t key, Accept accept) const {
        const auto hit = [&](const Slot& at) { return at.key == key && accept(at.id_plus_one - 1); };
        return table_.probe(seeded_hash(key), hit).id_plus_one - 1;
    }
    // Adds `id` under `key`, beside any ids it holds already.
    void insert(std::uint64_t key, std::uint32_t id) {
        table_.probe(seeded_hash(key), [](const Slot&) { return false; }) = {key, id + 1};
        table_.added();
    }

private:
    using Slot = IdSlot;
    using Table = OpenTable<Slot, Slot::Policy>;

    Table table_;
};

// (node, column) -> the node of their closure.
class Memo {
public:
    void clear() { ids_.clear(); }
    std::uint32_t find(std::uint32_t node, std::uint32_t column) const {
        return ids_.find(key_of(node, column), [](std::uint32_t) { return true; });
    }
    // Adds an entry; a key given twice keeps both, and `find` returns either.
    void insert(std::uint32_t node, std::uint32_t column, std::uint32_t to) { ids_.insert(key_of(node, column), to); }

private:
    static std::uint64_t key_of(std::uint32_t node, std::uint32_t column) {
        return (std::uint64_t{node} << 32) | column;
    }

    IdTable ids_;
};

// The nodes made this round for rows closed alone or brought up, by a hash of their
// parent and delta; several nodes may share a hash.
class KeptNodes {
public:
    void clear() { ids_.clear(); }
    // The node of `hash` that `same` accepts, or none after recording `make()` under it.
    template <typename Same, typename Make>
    std::uint32_t find_or_make(std::uint64_t hash, Same same, Make make) {
        const std::uint32_t found = ids_.find(hash, same);
        if (found != none) return found;
        const std::uint32_t node = make();
        ids_.insert(hash, node);
        return node;
    }

private:
    IdTable ids_;
};

}  // namespace lossless::marking::shared
