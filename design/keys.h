// Internal to design/: candidate keys of a scheme, and the closures within it
// that its normal form is judged by.
//
// Contract: as design/review_internal.h. Keys are found in the order Lucchesi and
// Osborn's search reaches them; when the meter runs out, those found are keys, but
// there may be more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "design/review_internal.h"
#include "problem/problem.h"
#include "tableau/closure.h"

namespace lossless::design_internal {

// A key within `superkey`, which determines every watched column (`width` of them):
// names on no right side are in every key; the others join only while something is
// not yet reached, and then each is dropped when the rest still determines everything.
std::optional<Columns> find_key(ClosureEngine& engine, Meter& meter, const Columns& superkey, std::size_t width,
                                const std::vector<char>& on_right);

// The review of one scheme from a cover of what holds within it, on local columns.
class SchemeJudge {
public:
    SchemeJudge(std::size_t width, const std::vector<Single>& cover, Meter& meter);

    bool superkey(const Columns& columns);

    // Candidate keys by Lucchesi and Osborn's search; false when the meter ran out.
    bool find_keys(std::vector<Columns>& keys);

    // The first k such that `key` without its k-th name determines a column of `targets`.
    std::optional<std::size_t> first_part_reaching(const Columns& key, const Columns& targets);

    // Drops names while the rest determines `target`.
    std::optional<Columns> minimize(const Columns& columns, std::uint32_t target);

    std::optional<Columns> minimize_key(const Columns& columns);

    ClosureEngine& engine() { return engine_; }

private:
    std::size_t width_;
    Columns all_;  // every column, the engine's watch between calls
    const std::vector<Single>& cover_;
    Lists lists_;
    ClosureEngine engine_;
    Meter& meter_;
    std::vector<char> on_right_;
};

}  // namespace lossless::design_internal
