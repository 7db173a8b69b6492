#include "design/projection.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "design/cover_internal.h"

namespace lossless::design_internal {

// Every subset X of `scheme` (at most widest_by_subsets columns): X+ under every
// dependency, skipping X when one of its names is determined by the rest (X+ is then
// the rest's). The dependencies X->A with no smaller left side are a cover,
// left-reduced from the start. In increasing order, X comes after X less its lowest
// name, whose closure is still on the stack of states: X+ grows from it.
Local project_by_subsets(const Columns& scheme, AllClosures& closures, Meter& meter) {
    ClosureEngine& all = closures.engine;
    Local local;
    const std::size_t width = scheme.size();
    const std::uint32_t full = (std::uint32_t{1} << width) - 1;
    std::vector<std::uint32_t> closed(std::size_t{1} << width);
    closures.watch(scheme, meter);
    std::uint64_t counted = all.work();
    // One closure may reach most of a large problem: it stops where the budget ends.
    struct NeverStop {
        ClosureEngine& engine;
        ~NeverStop() { engine.never_stop(); }
    } restore{all};
    all.stop_at(counted + (meter.out() ? 0 : meter.limit - meter.used) + 1);
    all.start();
    struct State {
        std::uint32_t mask;
        ClosureEngine::Checkpoint back;  // the state of the mask below it on the stack
    };
    std::vector<State> stack = {{0, {}}};
    const auto reached_mask = [&] {
        std::uint32_t reached = 0;
        for (std::size_t i = 0; i < width; ++i) {
            if (all.reached(scheme[i])) reached |= std::uint32_t{1} << i;
        }
        return reached;
    };
    for (std::uint32_t mask = 0; mask <= full; ++mask) {
        meter.used += all.work() - counted;
        counted = all.work();
        if (meter.out()) return local;
        std::uint32_t below = 0;
        std::optional<std::uint32_t> dependent;
        for (std::uint32_t bits = mask; bits != 0 && !dependent; bits &= bits - 1) {
            const std::uint32_t bit = bits & (~bits + 1);
            const std::uint32_t without = closed[mask ^ bit];
            if ((without & bit) != 0) dependent = without;
            below |= without;
        }
        ++meter.used;
        if (dependent) {
            closed[mask] = *dependent;
            continue;
        }
        std::uint32_t reached = full;
        const bool single = mask != 0 && (mask & (mask - 1)) == 0;
        const std::uint32_t first = mask == 0 ? 0 : scheme[static_cast<std::size_t>(std::countr_zero(mask))];
        const Columns* known = single ? closures.single(first) : nullptr;
        if (mask == 0) {
            reached = reached_mask();
        } else if (known) {
            reached = 0;
            for (std::size_t i = 0; i < width; ++i) {
                if (std::binary_search(known->begin(), known->end(), scheme[i])) reached |= std::uint32_t{1} << i;
            }
            meter.used += width;
        } else if ((below | mask) != full && closures.based(scheme, below | mask)) {
            reached = closures.based_closure(mask, meter);
        } else if ((below | mask) != full) {
            std::optional<ClosureEngine::Checkpoint> to;
            while ((stack.back().mask & ~mask) != 0) {
                to = stack.back().back;
                stack.pop_back();
            }
            if (to && stack.size() == 1) {
                // Closing the empty set again costs less than taking back what grew.
                all.start();
            } else if (to) {
                all.rollback(*to);
            }
            const ClosureEngine::Checkpoint back = all.checkpoint();
            const std::uint64_t before = all.work();
            for (std::uint32_t added = mask & ~stack.back().mask; added != 0; added &= added - 1) {
                all.extend(scheme[static_cast<std::size_t>(std::countr_zero(added))], width);
            }
            // A closure of one name that cost much even when it could stop early is
            // taken whole and kept, for the schemes that share the name.
            if (single && closures.room() && all.work() - before > closures.large() && !all.cut_short()) {
                all.extend(first, 0);
                if (!all.cut_short()) meter.used += closures.keep(first);
            }
            if (all.cut_short()) {
                meter.used += all.work() - counted;
                return local;
            }
            stack.push_back({mask, back});
            reached = reached_mask();
        }
        closed[mask] = reached;
        Columns lhs;
        for (std::size_t i = 0; i < width; ++i) {
            if ((mask >> i) & 1) lhs.push_back(static_cast<std::uint32_t>(i));
        }
        for (std::uint32_t added = reached & ~mask & ~below; added != 0; added &= added - 1) {
            local.dependencies.push_back({lhs, static_cast<std::uint32_t>(std::countr_zero(added))});
        }
    }
    meter.used += all.work() - counted;
    local.cut_short = CutShort::no;
    return local;
}

Local project_by_elimination(const Columns& scheme, std::size_t columns, std::vector<Single> singles, Meter& meter) {
    Local local;
    constexpr std::uint32_t none = 0xFFFFFFFF;
    std::vector<std::uint32_t> position(columns, none);
    for (std::size_t i = 0; i < scheme.size(); ++i) position[scheme[i]] = static_cast<std::uint32_t>(i);
    const auto inside = [&](std::uint32_t c) { return position[c] != none; };
    const auto size_of = [](const std::vector<Single>& list) {
        std::size_t size = 0;
        for (const Single& s : list) size += 1 + s.lhs.size();
        return size;
    };
    std::vector<char> on_left(columns, 0);
    for (const Single& s : singles) {
        for (std::uint32_t c : s.lhs) on_left[c] = 1;
    }
    meter.used += columns + size_of(singles);
    if (meter.out()) return local;
    std::erase_if(singles, [&](const Single& s) { return !inside(s.rhs) && !on_left[s.rhs]; });
    Columns outside;
    for (const Single& s : singles) {
        for (std::uint32_t c : s.lhs) {
            if (!inside(c)) outside.push_back(c);
        }
        if (!inside(s.rhs)) outside.push_back(s.rhs);
    }
    std::sort(outside.begin(), outside.end());
    outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
    for (std::uint32_t z : outside) {
        meter.used += size_of(singles);
        if (meter.out()) return local;
        std::vector<Single> to_z;
        std::vector<Single> from_z;
        std::vector<Single> rest;
        for (Single& s : singles) {
            const bool z_on_left = std::binary_search(s.lhs.begin(), s.lhs.end(), z);
            if (z_on_left && s.rhs == z) continue;
            (z_on_left ? from_z : s.rhs == z ? to_z : rest).push_back(std::move(s));
        }
        meter.used += to_z.size() * from_z.size() * (1 + scheme.size());
        if (meter.out()) return local;
        const std::size_t kept = rest.size();
        for (const Single& x : to_z) {
            for (const Single& y : from_z) {
                Single resolved{x.lhs, y.rhs};
                for (std::uint32_t c : y.lhs) {
                    if (c != z) resolved.lhs.push_back(c);
                }
                std::sort(resolved.lhs.begin(), resolved.lhs.end());
                resolved.lhs.erase(std::unique(resolved.lhs.begin(), resolved.lhs.end()), resolved.lhs.end());
                meter.used += resolved.lhs.size();
                if (!std::binary_search(resolved.lhs.begin(), resolved.lhs.end(), resolved.rhs))
                    rest.push_back(std::move(resolved));
            }
        }
        if (rest.size() != kept) {
            std::sort(rest.begin(), rest.end());
            rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
        }
        singles = std::move(rest);
    }
    for (Single& s : singles) {
        for (std::uint32_t& c : s.lhs) c = position[c];
        s.rhs = position[s.rhs];
    }
    local.dependencies = std::move(singles);
    local.cut_short = CutShort::no;
    return local;
}

// Minimizes the projection of the cover on `scheme` (as `local` holds it). When the
// cover is minimal, the left sides of what it already holds within the scheme are no
// wider than closures within the scheme need (they are the same closures), and none of
// them follows from the rest (elimination derives nothing with its help, so the rest
// follows from the cover without it): only the dependencies elimination added are
// reduced or dropped.
bool minimize_projection(Local& local, const Columns& scheme, const MinimalCover& cover, Meter& meter) {
    if (cover.cut_short != CutShort::no) return minimize_cover(local.dependencies, scheme.size(), meter, nullptr);
    std::vector<Single> within;
    for (const FunctionalDependency& d : cover.dependencies) {
        Single s{{}, 0};
        bool inside = true;
        for (std::uint32_t c : d.lhs) {
            const auto at = std::lower_bound(scheme.begin(), scheme.end(), c);
            inside = inside && at != scheme.end() && *at == c;
            s.lhs.push_back(static_cast<std::uint32_t>(at - scheme.begin()));
        }
        const auto at = std::lower_bound(scheme.begin(), scheme.end(), d.rhs[0]);
        inside = inside && at != scheme.end() && *at == d.rhs[0];
        s.rhs = static_cast<std::uint32_t>(at - scheme.begin());
        meter.used += 1 + d.lhs.size();
        if (inside) within.push_back(std::move(s));
    }
    std::sort(within.begin(), within.end());
    std::vector<char> added(local.dependencies.size());
    for (std::size_t k = 0; k < added.size(); ++k) {
        added[k] = std::binary_search(within.begin(), within.end(), local.dependencies[k]) ? 0 : 1;
    }
    meter.used += local.dependencies.size() + within.size();
    return minimize_cover(local.dependencies, scheme.size(), meter, nullptr, &added);
}

}  // namespace lossless::design_internal
