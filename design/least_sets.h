// Internal to design/: least sets of names that still reach what a closure
// watches, found with about log2 n closures rather than n.
//
// Contract: as design/review_internal.h; the engine given must watch the columns to
// reach, and its last closure is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "design/review_internal.h"
#include "problem/problem.h"
#include "tableau/closure.h"

namespace lossless::design_internal {

// What is left of `columns` when each name in turn is dropped if the others left still
// reach `enough` of the engine's watched columns (with `also` added to every set
// tried); nothing when the meter ran out. The same as closing each set in turn, but
// each half of a range is first decided with the other half's names present, so a
// name's closure is taken about log2 |columns| times, not once per name.
class DropInOrder {
public:
    DropInOrder(ClosureEngine& engine, Meter& meter, std::size_t enough)
        : engine_(engine), meter_(meter), enough_(enough) {}

    std::optional<Columns> operator()(const Columns& columns, std::span<const std::uint32_t> also);

private:
    // The engine holds the closure of `also`, the names kept before `from` and every
    // name from `to` on.
    void decide(std::size_t from, std::size_t to, std::uint64_t before);

    void extend(std::size_t from, std::size_t to, bool only_kept);

    bool reached() const { return engine_.watched_reached() >= enough_; }

    ClosureEngine& engine_;
    Meter& meter_;
    std::size_t enough_;
    const Columns* columns_ = nullptr;
    std::vector<char> keep_;
};

// The first k in [from, to) such that the closure of every name of `names` but the k-th,
// with what the engine holds already, satisfies `hit(k)`, found by halves: the closure
// of everything outside a range grows by one half while the other is searched, so the
// search closes about log2 |names| times. With `enough` not 0, closures stop once that
// many watched columns are reached, and then every k of the range counts.
template <typename Hit>
std::optional<std::size_t> first_left_out(ClosureEngine& engine, Meter& meter, const Columns& names, std::size_t from,
                                          std::size_t to, std::size_t enough, std::uint64_t before, Hit& hit) {
    const auto stopped = [&] { return enough != 0 && engine.watched_reached() >= enough; };
    if (stopped()) return from;
    if (from == to || meter.used + (engine.work() - before) > meter.limit) return std::nullopt;
    if (to - from == 1) return hit(from) ? std::optional<std::size_t>{from} : std::nullopt;
    const std::size_t middle = from + (to - from) / 2;
    const auto with = [&](std::size_t begin, std::size_t end, std::size_t search_from, std::size_t search_to) {
        const ClosureEngine::Checkpoint back = engine.checkpoint();
        for (std::size_t k = begin; k < end && !stopped(); ++k) engine.extend(names[k], enough);
        const std::optional<std::size_t> found =
            first_left_out(engine, meter, names, search_from, search_to, enough, before, hit);
        engine.rollback(back);
        return found;
    };
    if (const std::optional<std::size_t> found = with(middle, to, from, middle)) return found;
    return with(from, middle, middle, to);
}

}  // namespace lossless::design_internal
