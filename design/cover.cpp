#include "design/cover.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <span>

#include "design/cover_internal.h"
#include "tableau/hashing.h"

namespace lossless::design_internal {

namespace {

// Removes extraneous left-side names, recording each step when `steps` is given; false
// when the meter ran out first. `determines(of, column)` says whether `of` determines
// `column` under dependencies equivalent to `singles`, charging `meter`. With
// `reducible`, only the dependencies it marks are looked at. The steps name each
// dependency's place as written from `sources`, when given; `reduced` gets the place
// of each dependency reduced.
template <typename Determines>
bool reduce_left_sides(std::vector<Single>& singles, Meter& meter, std::vector<CoverStep>* steps, Determines determines,
                       const std::vector<char>* reducible = nullptr, const std::vector<std::size_t>* sources = nullptr,
                       std::vector<std::size_t>* reduced = nullptr) {
    for (std::size_t at = 0; at < singles.size(); ++at) {
        if (reducible && !(*reducible)[at]) continue;
        Single& s = singles[at];
        for (std::size_t k = 0; k < s.lhs.size() && s.lhs.size() > 1;) {
            if (meter.out()) return false;
            Columns without = s.lhs;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(k));
            if (!determines(without, s.rhs)) {
                ++k;
                continue;
            }
            if (steps) {
                steps->push_back(
                    {CoverRule::extraneous, sources ? (*sources)[at] : 0, as_dependency(s), {{without, {s.rhs}}}, {}});
            }
            if (reduced && (reduced->empty() || reduced->back() != at)) reduced->push_back(at);
            s.lhs = std::move(without);
        }
    }
    return true;
}

// Drops each dependency X->A that follows from the others, in order. Before the closure
// of X, a search back from A: the names that lead to A through dependencies with one
// name on the left (each one that X+ reaches shows A in it), within the names that lead
// to A through any dependency (when these end before reaching X, A is not in X+).
// With `droppable`, only the dependencies it marks are looked at. With `ranks`,
// derivation ranks over dependencies that `singles` only narrow (fewer names on the
// left, or fewer dependencies), which hold for them too. With `sources`, each
// dependency's place as written, which the steps name and which is kept beside the
// dependencies left; with `twins`, rings of equal dependencies (see twin_rings).
bool drop_redundant(std::vector<Single>& singles, std::size_t columns, Meter& meter, std::vector<CoverStep>* steps,
                    const std::vector<char>* droppable = nullptr, const std::vector<std::uint32_t>* ranks = nullptr,
                    std::vector<std::size_t>* sources = nullptr, const std::vector<std::uint32_t>* twins = nullptr) {
    const Lists lists = lists_of(singles);
    ClosureEngine engine(columns, lists.lhs, lists.rhs);
    std::vector<std::uint32_t> own_ranks;
    if (!ranks) own_ranks = derivation_ranks(columns, lists.lhs, lists.rhs), ranks = &own_ranks;
    engine.use_ranks(ranks);
    const IdLists to = invert(lists.rhs, columns);  // per column: the dependencies into it
    meter.used += 3 * (columns + lists.lhs.total() + singles.size());
    std::vector<char> kept(singles.size(), 1);
    constexpr std::size_t most_behind = 256;
    std::vector<std::uint32_t> seen_round(columns, 0);
    std::vector<char> path(columns, 0), in_lhs(columns, 0);
    std::vector<std::uint32_t> behind;  // the names that lead to A, in order found
    Columns leading;                    // those of them that lead there by one name
    bool finished = true;
    for (std::size_t k = 0; k < singles.size(); ++k) {
        if (meter.out()) {
            finished = false;
            break;
        }
        if (droppable && !(*droppable)[k]) continue;
        const Single& d = singles[k];
        const auto round = static_cast<std::uint32_t>(k + 1);
        for (std::uint32_t c : d.lhs) in_lhs[c] = 1;
        behind = {d.rhs};
        seen_round[d.rhs] = round;
        path[d.rhs] = 1;
        bool lhs_behind = false, path_to_lhs = false;
        // Past most_behind names the search stops, even within one column's dependencies:
        // A alone among those leading to it keeps the closure below exact.
        for (std::size_t at = 0; at < behind.size() && behind.size() <= most_behind && !path_to_lhs; ++at) {
            const std::uint32_t y = behind[at];
            for (std::uint32_t j : to[y]) {
                if (behind.size() > most_behind) break;
                ++meter.used;
                if (j == k || !kept[j]) continue;
                const bool one = singles[j].lhs.size() == 1;
                if (singles[j].lhs.empty()) {
                    // Holds in every closure, X+ included.
                    lhs_behind = true;
                    path_to_lhs = path_to_lhs || path[y];
                }
                for (std::uint32_t c : singles[j].lhs) {
                    ++meter.used;
                    if (seen_round[c] != round) {
                        seen_round[c] = round;
                        path[c] = 0;
                        behind.push_back(c);
                    }
                    if (one && path[y]) path[c] = 1;
                    if (in_lhs[c]) {
                        lhs_behind = true;
                        path_to_lhs = path_to_lhs || path[c];
                    }
                }
            }
        }
        const bool closed_behind = behind.size() <= most_behind && !lhs_behind;
        bool redundant = path_to_lhs;
        if (!redundant && !closed_behind) {
            leading.clear();
            for (std::uint32_t c : behind) {
                if (path[c]) leading.push_back(c);
            }
            engine.set_active(k, false);
            engine.watch(leading);
            close(engine, meter, d.lhs, 1);
            redundant = engine.watched_reached() > 0;
            if (!redundant) engine.set_active(k, true);
        }
        for (std::uint32_t c : d.lhs) in_lhs[c] = 0;
        if (redundant) {
            engine.set_active(k, false);
            kept[k] = 0;
            if (steps) {
                std::optional<std::size_t> same_as;
                for (std::size_t j = twins && !twins->empty() ? (*twins)[k] : k; j != k; j = (*twins)[j]) {
                    if (kept[j]) {
                        same_as = (*sources)[j];
                        break;
                    }
                }
                steps->push_back({CoverRule::redundant, sources ? (*sources)[k] : 0, as_dependency(d), {}, same_as});
            }
        }
    }
    std::size_t out = 0;
    for (std::size_t k = 0; k < singles.size(); ++k) {
        if (!kept[k]) continue;
        if (out != k) singles[out] = std::move(singles[k]);
        if (sources) (*sources)[out] = (*sources)[k];
        ++out;
    }
    singles.resize(out);
    if (sources) sources->resize(out);
    return finished;
}

// The right side of `lhs` -> `rhs` less the left side (both ascending), into `rest`.
void right_less_left(std::span<const std::uint32_t> lhs, std::span<const std::uint32_t> rhs, Columns& rest) {
    rest.clear();
    std::set_difference(rhs.begin(), rhs.end(), lhs.begin(), lhs.end(), std::back_inserter(rest));
}

// Splits right sides, dropping trivial and repeated parts. Repeats are found by seeded
// hashing of each single dependency, written as its left side and then its right.
// `sources` gets the place as written of each one kept.
std::vector<Single> split_dependencies(const ColumnForm& form, Meter& meter, std::vector<CoverStep>& steps,
                                       std::vector<std::size_t>& sources) {
    IdLists written;
    Columns rest;
    std::size_t step_count = 0;  // trivial and split; the repeated ones are counted below
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        const auto lhs = form.lhs[k];
        right_less_left(lhs, form.rhs[k], rest);
        meter.used += lhs.size() * (1 + form.rhs[k].size());
        step_count += (rest.size() < form.rhs[k].size() ? 1 : 0) + (rest.size() > 1 ? 1 : 0);
        for (const std::uint32_t a : rest) {
            for (const std::uint32_t c : lhs) written.add(c);
            written.add(a);
            written.end_list();
        }
    }
    const marking::ListClasses classes = marking::classify(written);
    meter.used += written.total();
    std::vector<Single> singles;
    singles.reserve(classes.count);
    sources.reserve(classes.count);
    // Hundreds of thousands of steps on a large problem: moved as it grows, each step
    // cost its pages again.
    steps.reserve(steps.size() + step_count + (written.size() - classes.count));
    std::uint32_t item = 0;
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        const auto lhs_span = form.lhs[k];
        const auto rhs = form.rhs[k];
        right_less_left(lhs_span, rhs, rest);
        const Columns lhs(lhs_span.begin(), lhs_span.end());
        if (rest.size() < rhs.size()) {
            std::vector<FunctionalDependency> after;
            if (!rest.empty()) after.push_back({lhs, rest});
            steps.push_back({CoverRule::trivial, k, {lhs, Columns(rhs.begin(), rhs.end())}, std::move(after), {}});
        }
        if (rest.size() > 1) steps.push_back({CoverRule::split, k, {lhs, rest}, {}, {}});
        for (const std::uint32_t a : rest) {
            // Classes are numbered in order of their first dependency.
            if (classes.class_of[item++] != singles.size()) {
                steps.push_back({CoverRule::repeated, k, {lhs, {a}}, {}, {}});
                continue;
            }
            singles.push_back({lhs, a});
            sources.push_back(k);
        }
    }
    return singles;
}

// Rings of the dependencies that a reduced left side made the same as another, for
// the steps to tell a repeat from a dependency the others imply: per dependency, the
// next of those equal to it (itself when none is). Empty when there are none: split
// dependencies drops repeats, so each ring holds one of those `reduced`. Not charged
// to the cover's budget: one pass, and where the cover stops is kept as it was without
// the steps' telling.
std::vector<std::uint32_t> twin_rings(const std::vector<Single>& singles, const std::vector<std::size_t>& reduced,
                                      std::size_t columns) {
    if (reduced.empty()) return {};
    std::set<Single> values;
    std::vector<char> on_right(columns, 0);
    for (const std::size_t k : reduced) {
        values.insert(singles[k]);
        on_right[singles[k].rhs] = 1;
    }
    std::map<Single, std::vector<std::uint32_t>> equal;
    for (std::uint32_t k = 0; k < singles.size(); ++k) {
        if (on_right[singles[k].rhs] && values.count(singles[k]) != 0) equal[singles[k]].push_back(k);
    }
    std::vector<std::uint32_t> rings(singles.size());
    for (std::uint32_t k = 0; k < singles.size(); ++k) rings[k] = k;
    for (const auto& [single, ring] : equal) {
        for (std::size_t at = 0; at < ring.size(); ++at) rings[ring[at]] = ring[(at + 1) % ring.size()];
    }
    return rings;
}

}  // namespace

bool minimize_cover(std::vector<Single>& singles, std::size_t columns, Meter& meter, std::vector<CoverStep>* steps,
                    const std::vector<char>* reducible) {
    const Lists lists = lists_of(singles);
    ClosureEngine engine(columns, lists.lhs, lists.rhs);
    const std::vector<std::uint32_t> ranks = derivation_ranks(columns, lists.lhs, lists.rhs);
    engine.use_ranks(&ranks);
    meter.used += 2 * (columns + lists.lhs.total() + singles.size());
    const auto determines = [&](const Columns& of, std::uint32_t column) {
        engine.watch(std::span(&column, 1));
        close(engine, meter, of, 1);
        return engine.reached(column);
    };
    // Any dependency may be redundant after that: a reduced left side is stronger.
    return reduce_left_sides(singles, meter, steps, determines, reducible) &&
           drop_redundant(singles, columns, meter, steps, reducible);
}

MinimalCover minimal_cover(const ColumnForm& form, std::uint64_t budget, AllClosures& all) {
    MinimalCover cover;
    Meter meter{budget};
    meter.used += all.setup_work();
    std::vector<std::size_t>& sources = cover.sources;
    std::vector<Single> singles = split_dependencies(form, meter, cover.steps, sources);
    const auto determines = [&](const Columns& of, std::uint32_t column) { return all.determines(of, column, meter); };
    std::vector<std::size_t> reduced;
    if (meter.out() || !reduce_left_sides(singles, meter, &cover.steps, determines, nullptr, &sources, &reduced)) {
        cover.cut_short = CutShort::work;
    } else {
        const std::vector<std::uint32_t> twins = twin_rings(singles, reduced, form.columns);
        if (!drop_redundant(singles, form.columns, meter, &cover.steps, nullptr, &all.ranks(), &sources, &twins)) {
            cover.cut_short = CutShort::work;
        }
    }
    cover.dependencies.reserve(singles.size());
    for (Single& s : singles) cover.dependencies.push_back({std::move(s.lhs), {s.rhs}});
    all.set_cover(cover);
    return cover;
}

}  // namespace lossless::design_internal

namespace lossless {

std::vector<FunctionalDependency> replacements(const CoverStep& step) {
    if (step.rule != CoverRule::split) return step.after;
    std::vector<FunctionalDependency> parts;
    for (const std::uint32_t a : step.before.rhs) parts.push_back({step.before.lhs, {a}});
    return parts;
}

}  // namespace lossless
