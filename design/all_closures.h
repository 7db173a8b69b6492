// Internal to design/: closures under every dependency, shared by the parts of
// the design review that work on the relation's columns: the minimal cover, the
// projections by subsets, and the search for a BCNF decomposition.
//
// Contract: every closure charges its work to the Meter it is given. A closure of one
// name may be kept, and the first large one kept becomes a base, so the answer to a
// question does not depend on which were asked before it; only the work does.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "design/cover.h"
#include "design/review_internal.h"
#include "problem/problem.h"
#include "tableau/closure.h"

namespace lossless::design_internal {

// Closures under every dependency; those of single columns are kept while they fit,
// for the schemes that share a column. The first large one kept becomes a base: every
// column known to reach its column has a closure that holds the base's, and a closure
// of such columns grows from the base, paying only for what lies beyond it.
class AllClosures {
public:
    AllClosures(const ColumnForm& form, std::size_t base_closure)
        : form_(form),
          base_closure_(std::max<std::size_t>(base_closure, form.columns / 16)),
          engine(form.columns, form.lhs, form.rhs),
          single_(form.columns),
          known_(form.columns, 0),
          based_(form.columns, 0),
          in_cover_(form.columns, 0) {
        use_ranks(engine);
    }
    AllClosures(const AllClosures&) = delete;  // its engines ask it for ranks
    AllClosures& operator=(const AllClosures&) = delete;

    void set_cover(const MinimalCover& cover);

    // Derivation ranks over every dependency; they hold for the cover too, whose
    // dependencies are theirs split and with fewer names on the left. Made when first
    // asked for.
    const std::vector<std::uint32_t>& ranks();

    std::uint64_t setup_work() const { return 2 * (form_.columns + form_.lhs.total() + form_.rhs.total()); }

    // Whether `of` determines `column`; a closure of one name is kept while there is room.
    bool determines(const Columns& of, std::uint32_t column, Meter& meter);

private:
    // Ranks once `engine`'s closures have cost as much as making them does.
    void use_ranks(ClosureEngine& engine);

    const ColumnForm& form_;
    std::size_t base_closure_;
    std::vector<std::uint32_t> ranks_;

public:
    ClosureEngine engine;
    // For closures that watch a name of their own, so that `engine` keeps the scheme's
    // watch: a watch is sorted by rank. Made when first needed.
    ClosureEngine& probe();

    // Whether `of` determines `column`, by the probe or a kept closure of one name.
    bool probe_determines(const Columns& of, std::uint32_t column, Meter& meter);

    // The columns the minimal cover names.
    bool in_cover(std::uint32_t column) const { return in_cover_[column] != 0; }
    std::size_t cover_columns() const { return cover_columns_; }

    const Columns* single(std::uint32_t column) const { return known_[column] ? &single_[column] : nullptr; }
    bool room() const { return kept_ < most_kept; }
    // A closure of one name this large becomes the base.
    std::size_t large() const { return base_closure_; }
    // Keeps the engine's last closure as that of `column`; returns the work it took.
    std::uint64_t keep(std::uint32_t column);

    // Watches `scheme` (ascending), which must outlive the calls below until the next
    // watch, in the engine and, when first needed, in the base.
    void watch(const Columns& scheme, Meter& meter);

    // Whether some column of `scheme` in `mask` has a closure that holds the base's.
    bool based(const Columns& scheme, std::uint32_t mask) const {
        if (!base_) return false;
        for (; mask != 0; mask &= mask - 1) {
            if (based_[scheme[static_cast<std::size_t>(std::countr_zero(mask))]]) return true;
        }
        return false;
    }

    // The closure of the columns of the watched scheme in `mask` (one of them based),
    // as a mask of the columns of the scheme it holds.
    std::uint32_t based_closure(std::uint32_t mask, Meter& meter);

    // The columns of the watched scheme in the closure of `of`, exactly.
    Columns closure_within(const Columns& of, Meter& meter);

    // After `engine`'s last closure reached `column`: the names it started from that
    // a derivation of `column` uses, ascending. Each name reached is derived by a
    // dependency whose left side was reached before it.
    Columns derivation_sources(const ClosureEngine& engine, std::uint32_t column, Meter& meter);

private:
    // The closure of `of` when it is one name whose closure is kept, or can be.
    const Columns* single_closure(const Columns& of, Meter& meter);

    // The closure of `column` becomes the base.
    std::uint64_t make_base(std::uint32_t column);

    // `column`'s closure holds the base's, and so does that of every column that reaches
    // it through dependencies with one name on the left. Each column is marked once.
    std::uint64_t mark_based(std::uint32_t column);

    static constexpr std::size_t most_kept = 4'000'000;
    std::vector<Columns> single_;
    std::vector<char> known_;
    std::size_t kept_ = 0;
    ClosureEngine& watched_base(Meter& meter);

    std::optional<ClosureEngine> base_;
    std::optional<ClosureEngine> probe_;
    IdLists single_lhs_of_;    // per column: the columns with a dependency from them alone to it
    std::vector<char> based_;  // per column: its closure holds the base's
    const Columns* watched_ = nullptr;
    bool base_watching_ = false;
    std::vector<char> in_cover_;
    std::size_t cover_columns_ = 0;
    std::vector<std::uint32_t> watch_of_;  // per column: watch_token_ while in the watched scheme
    std::uint32_t watch_token_ = 0;
    IdLists into_;                       // per column: the dependencies with it on the right
    std::vector<std::uint32_t> place_;   // per column reached: its place in the closure's order
    std::vector<std::uint32_t> needed_;  // per column: the round of derivation_sources that needs it
    std::uint32_t round_ = 0;
};

}  // namespace lossless::design_internal
