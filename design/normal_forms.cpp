#include "design/normal_forms.h"

#include <limits>
#include <optional>
#include <set>

namespace lossless::design_internal {

namespace {

// The dependencies of 1NF's violations: for each key and each part of it without one
// name, each name outside every key that the part determines, from a least part of the
// key that does; in the order found, the first `most` of them. Those found before the
// meter ran out, if it did.
std::vector<Single> partial_dependencies(SchemeJudge& judge, const std::vector<Columns>& keys,
                                         const std::vector<char>& prime, Meter& meter, std::size_t most) {
    Columns non_prime;
    for (std::uint32_t c = 0; c < prime.size(); ++c) {
        if (!prime[c]) non_prime.push_back(c);
    }
    meter.used += prime.size();
    std::vector<Single> found;
    std::set<Single> seen;
    Columns reached;
    for (const Columns& key : keys) {
        const std::optional<std::size_t> first = judge.first_part_reaching(key, non_prime);
        if (meter.out()) return found;
        for (std::size_t k = first.value_or(key.size()); k < key.size(); ++k) {
            Columns part = key;
            part.erase(part.begin() + static_cast<std::ptrdiff_t>(k));
            close(judge.engine(), meter, part);
            if (meter.out()) return found;
            reached.clear();
            for (std::uint32_t c : judge.engine().order()) {
                if (!prime[c]) reached.push_back(c);
            }
            for (std::uint32_t c : reached) {
                std::optional<Columns> smallest = judge.minimize(part, c);
                if (!smallest) return found;
                Single s{std::move(*smallest), c};
                if (seen.insert(s).second) found.push_back(std::move(s));
                if (found.size() == most) return found;
            }
        }
    }
    return found;
}

}  // namespace

void judge(SchemeReview& review, SchemeJudge& judge, const std::vector<Single>& cover, const std::vector<Columns>& keys,
           bool keys_complete, Meter& meter) {
    const Columns& scheme = review.scheme;
    const auto global = [&](const Single& s) {
        return FunctionalDependency{to_global(scheme, s.lhs), {scheme[s.rhs]}};
    };
    const auto set = [&](NormalForm form, const std::vector<Single>& found, ViolationReason reason) {
        review.normal_form = form;
        for (const Single& s : found) review.violations.push_back({global(s), reason});
        review.violation = review.violations.front();
    };
    // The first violation decides the form, on the review's meter; the others are listed
    // on a budget of their own, so that listing them never leaves a form undecided.
    const auto listing = [&](auto list) {
        const Meter decided = meter;
        meter.used = 0;
        list();
        review.violations_cut_short = meter.out();
        meter = decided;
    };
    std::vector<char> prime(scheme.size(), 0);
    for (const Columns& key : keys) {
        for (std::uint32_t c : key) prime[c] = 1;
    }
    std::vector<Single> not_superkey;
    std::vector<Single> not_prime;
    // Up to the first dependency whose right side is not prime, then, unless a part of a
    // key shows the scheme in 1NF, on through every one.
    std::size_t at = 0;
    const auto scan = [&](bool to_end) {
        for (; at < cover.size(); ++at) {
            if (meter.out()) return;
            const Single& s = cover[at];
            if (judge.superkey(s.lhs)) continue;
            not_superkey.push_back(s);
            if (prime[s.rhs]) continue;
            not_prime.push_back(s);
            if (!to_end) {
                ++at;
                return;
            }
        }
    };
    scan(false);
    if (meter.out()) return;
    if (not_superkey.empty()) {
        review.normal_form = NormalForm::boyce_codd;
        return;
    }
    if (not_prime.empty()) {
        set(NormalForm::third, not_superkey, ViolationReason::not_superkey);
        return;
    }
    // A name may be prime through a key not yet found.
    if (!keys_complete) return;
    std::vector<Single> partial = partial_dependencies(judge, keys, prime, meter, 1);
    if (!partial.empty()) {
        listing([&] {
            std::vector<Single> all =
                partial_dependencies(judge, keys, prime, meter, std::numeric_limits<std::size_t>::max());
            if (all.size() > partial.size()) partial = std::move(all);
        });
        set(NormalForm::first, partial, ViolationReason::part_of_key);
        return;
    }
    if (meter.out()) return;
    listing([&] { scan(true); });
    set(NormalForm::second, not_prime, ViolationReason::not_prime);
}

}  // namespace lossless::design_internal
