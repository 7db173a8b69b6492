/*
 * Finds candidate keys of a scheme from a cover of its dependencies, and answers which column sets
 * determine what. A key comes from shrinking a superkey through DropInOrder, and find_keys derives
 * further keys by combining those found with the cover. The judge's methods share one engine,
 * whose watch must be back on every column between calls, and one meter, which can end a search
 * early.
 */
#include "design/keys.h"

#include <algorithm>
#include <span>

#include "design/least_sets.h"

namespace lossless::design_internal {

std::optional<Columns> find_key(ClosureEngine& engine, Meter& meter, const Columns& superkey, std::size_t width,
                                const std::vector<char>& on_right) {
    const std::uint64_t before = engine.work();
    engine.start();
    Columns always;
    for (std::uint32_t c : superkey) {
        // No dependency yields such a name, so a closure holds it only if it was put in; dropping
        // it is never tried.
        if (on_right[c]) continue;
        always.push_back(c);
        engine.extend(c, width);
    }
    Columns tried;
    for (std::uint32_t c : superkey) {
        if (engine.watched_reached() == width) break;
        // A name already reached adds nothing to the closure. With width 2, 0 -> 1 and superkey
        // {0, 1}, name 0 goes to always and 1 is never tried.
        if (!on_right[c] || engine.reached(c)) continue;
        tried.push_back(c);
        engine.extend(c, width);
    }
    // Charged before DropInOrder runs, because that meters its own work; charging afterwards would
    // count it twice.
    meter.used += engine.work() - before;
    std::sort(tried.begin(), tried.end());
    std::optional<Columns> key = DropInOrder(engine, meter, width)(tried, always);
    if (!key) return std::nullopt;
    key->insert(key->end(), always.begin(), always.end());
    std::sort(key->begin(), key->end());
    return key;
}

// Keeps references to cover and meter, so both must outlive the judge.
SchemeJudge::SchemeJudge(std::size_t width, const std::vector<Single>& cover, Meter& meter)
    : width_(width), cover_(cover), lists_(lists_of(cover)), engine_(width, lists_.lhs, lists_.rhs), meter_(meter) {
    all_.resize(width);
    for (std::uint32_t c = 0; c < width; ++c) all_[c] = c;
    engine_.watch(all_);
    on_right_ = on_right_side(width, lists_.rhs);
    meter_.used += width + lists_.lhs.total();
}

// Counts watched columns, so it is right only while the engine watches all_.
bool SchemeJudge::superkey(const Columns& columns) {
    close(engine_, meter_, columns, width_);
    return engine_.watched_reached() == width_;
}

bool SchemeJudge::find_keys(std::vector<Columns>& keys) {
    Columns all(width_);
    for (std::uint32_t c = 0; c < width_; ++c) all[c] = c;
    // While the columns fit in a word, a key is also a bit mask.
    const bool masked = width_ <= 64;
    std::vector<std::uint64_t> masks;
    const auto add = [&](Columns key) {
        std::uint64_t mask = 0;
        // A shift by 64 or more is undefined, so a wide scheme stores 0 and never consults its
        // masks.
        for (std::uint32_t c : key) mask |= masked ? std::uint64_t{1} << c : 0;
        masks.push_back(mask);
        keys.push_back(std::move(key));
    };
    std::optional<Columns> first = minimize_key(all);
    if (!first) return false;
    add(std::move(*first));
    // keys grows inside the loop, so it is walked by index; the search ends once the last key has
    // met every dependency.
    for (std::size_t at = 0; at < keys.size(); ++at) {
        for (const Single& s : cover_) {
            if (meter_.out()) return false;
            // Else the candidate holds this key, and nothing new comes of it.
            ++meter_.used;
            if (!std::binary_search(keys[at].begin(), keys[at].end(), s.rhs)) continue;
            // As s.lhs yields s.rhs, the swap leaves a superkey: key {0, 1} with 2 -> 1 gives {0,
            // 2}.
            Columns candidate = s.lhs;
            for (std::uint32_t c : keys[at]) {
                if (c != s.rhs) candidate.push_back(c);
            }
            std::sort(candidate.begin(), candidate.end());
            candidate.erase(std::unique(candidate.begin(), candidate.end()), candidate.end());
            bool covers_a_key = false;
            if (masked) {
                std::uint64_t mask = 0;
                for (std::uint32_t c : candidate) mask |= std::uint64_t{1} << c;
                // A key lies within the candidate when none of its bits fall outside: 0b011
                // against 0b101 leaves 0b010, so it does not.
                covers_a_key =
                    std::any_of(masks.begin(), masks.end(), [&](std::uint64_t key) { return (key & ~mask) == 0; });
                meter_.used += candidate.size() + keys.size();
            } else {
                covers_a_key = std::any_of(keys.begin(), keys.end(), [&](const Columns& key) {
                    meter_.used += candidate.size() + key.size();
                    return std::includes(candidate.begin(), candidate.end(), key.begin(), key.end());
                });
            }
            if (covers_a_key) continue;
            // No known key fits inside the candidate, so the key found here is new.
            std::optional<Columns> key = minimize_key(candidate);
            if (!key) return false;
            add(std::move(*key));
        }
    }
    return true;
}

// Also empty when the meter ran out, so callers must check the meter before taking it as no such
// part.
std::optional<std::size_t> SchemeJudge::first_part_reaching(const Columns& key, const Columns& targets) {
    const std::uint64_t before = engine_.work();
    engine_.watch(targets);
    engine_.start();
    const auto none = [](std::size_t) { return false; };  // a target reached stops the closure
    const std::optional<std::size_t> found = first_left_out(engine_, meter_, key, 0, key.size(), 1, before, none);
    engine_.watch(all_);
    meter_.used += engine_.work() - before;
    return found;
}

// If columns does not determine target, no name can be dropped and all come back.
std::optional<Columns> SchemeJudge::minimize(const Columns& columns, std::uint32_t target) {
    engine_.watch(std::span(&target, 1));
    std::optional<Columns> left = DropInOrder(engine_, meter_, 1)(columns, {});
    engine_.watch(all_);
    return left;
}

std::optional<Columns> SchemeJudge::minimize_key(const Columns& columns) {
    return find_key(engine_, meter_, columns, width_, on_right_);
}

}  // namespace lossless::design_internal
