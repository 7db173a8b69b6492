/*
 * Reviews one scheme in steps that share a meter: project the dependencies onto it, minimize them,
 * find the keys, then judge the normal form. The steps number columns by their place in the
 * scheme, and to_global turns the results back into relation columns for the review, while the
 * returned cover keeps the local numbers.
 */
#include "design/scheme_review_internal.h"

#include "base/budgets.h"
#include "design/cover_internal.h"
#include "design/keys.h"
#include "design/normal_forms.h"
#include "design/projection.h"

namespace lossless::design_internal {

TargetResult review_target(const Columns& scheme, const AllNames& names, AllClosures& all, const MinimalCover& cover,
                           Meter& meter) {
    TargetResult result;
    SchemeReview& review = result.review;
    review.scheme = scheme;
    Local local;
    // A minimal cover all within the scheme is a minimal cover of its projection.
    std::size_t covered = 0;
    for (std::uint32_t c : scheme) covered += all.in_cover(c) ? 1 : 0;
    meter.used += scheme.size();
    // With cover columns {0, 1, 2}, scheme {0, 1, 2, 5} counts 3 of 3 and skips minimizing. An
    // unfinished cover never qualifies.
    const bool minimal = cover.cut_short == CutShort::no && covered == all.cover_columns();
    const bool by_subsets = scheme.size() <= widest_by_subsets && !minimal;
    if (by_subsets) {
        local = project_by_subsets(scheme, all, meter);
    } else {
        std::vector<Single> singles;
        // Reads only the first name on the right, so each dependency of the cover must have
        // exactly one.
        for (const FunctionalDependency& d : cover.dependencies) singles.push_back({d.lhs, d.rhs[0]});
        local = project_by_elimination(scheme, names.form.columns, std::move(singles), meter);
    }
    // Elimination already walked the whole cover; the subsets' projection is small.
    const auto minimized = [&] {
        return by_subsets ? minimize_cover(local.dependencies, scheme.size(), meter, nullptr)
                          : minimize_projection(local, scheme, cover, meter);
    };
    // The order matters: minimizing runs only on a finished projection that is not minimal
    // already. On failure the review carries just its scheme, and cover_complete stays false.
    if (is_cut_short(local.cut_short) || (!minimal && !minimized())) {
        review.cut_short = CutShort::work;
        return result;
    }
    result.cover = std::move(local.dependencies);
    result.cover_complete = true;
    for (const Single& s : result.cover) review.dependencies.push_back({to_global(scheme, s.lhs), {scheme[s.rhs]}});
    SchemeJudge judge_of(scheme.size(), result.cover, meter);
    std::vector<Columns> keys;
    const bool keys_complete = judge_of.find_keys(keys);
    for (const Columns& key : keys) review.keys.push_back(to_global(scheme, key));
    judge(review, judge_of, result.cover, keys, keys_complete, meter);
    // Keys and a normal form already found are kept beside the cut-short mark.
    if (!keys_complete || !review.normal_form || meter.out()) review.cut_short = CutShort::work;
    return result;
}

}  // namespace lossless::design_internal
