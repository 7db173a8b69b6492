#include "design/redundancy.h"

#include <algorithm>

namespace lossless {

namespace {

using Span = std::span<const std::uint32_t>;

struct Resolved {
    const IdLists& schemes;  // distinct columns, ascending
    IdLists schemes_with;    // per column
};

Resolved resolve(const ColumnForm& form) { return {form.rows, invert(form.rows, form.columns)}; }

// Whether `outer` holds all of `inner` (both ascending), in time that follows the smaller:
// a scheme of every name holds each small scheme, and walking it for each cost n^2.
bool holds_all(Span outer, Span inner) {
    if (outer.size() <= 8 * inner.size()) return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
    return std::all_of(inner.begin(), inner.end(),
                       [&](std::uint32_t c) { return std::binary_search(outer.begin(), outer.end(), c); });
}

}  // namespace

std::vector<Redundancy> redundant_schemes(const ColumnForm& form) {
    const Resolved r = resolve(form);
    // Per scheme its width and a bit per column hash: a candidate whose bits miss one of
    // the scheme's cannot hold it, and is dismissed without reading its columns.
    struct Summary {
        std::uint64_t bits = 0;
        std::size_t width = 0;
    };
    std::vector<Summary> summary(r.schemes.size());
    for (std::size_t s = 0; s < r.schemes.size(); ++s) {
        for (std::uint32_t c : r.schemes[s]) summary[s].bits |= std::uint64_t{1} << ((c * 0x9E3779B9u) >> 26);
        summary[s].width = r.schemes[s].size();
    }
    std::vector<Redundancy> redundant;
    for (std::size_t s = 0; s < r.schemes.size(); ++s) {
        const Span own = r.schemes[s];
        if (own.empty()) continue;
        // Any scheme holding all of s holds its rarest column.
        const std::uint32_t rarest = *std::min_element(own.begin(), own.end(), [&](std::uint32_t a, std::uint32_t b) {
            return r.schemes_with[a].size() < r.schemes_with[b].size();
        });
        for (std::uint32_t t : r.schemes_with[rarest]) {
            const Summary& other_summary = summary[t];
            if (t == s || other_summary.width < own.size() || (other_summary.width == own.size() && t > s) ||
                (summary[s].bits & ~other_summary.bits) != 0)
                continue;
            const Span other = r.schemes[t];
            if (holds_all(other, own)) {
                redundant.push_back({s, t});
                break;
            }
        }
    }
    return redundant;
}

}  // namespace lossless
