#include "design/normal_forms.h"

#include <optional>

namespace lossless::design_internal {

void judge(SchemeReview& review, SchemeJudge& judge, const std::vector<Single>& cover, const std::vector<Columns>& keys,
           bool keys_complete, Meter& meter) {
    const Columns& scheme = review.scheme;
    const auto global = [&](const Single& s) {
        return FunctionalDependency{to_global(scheme, s.lhs), {scheme[s.rhs]}};
    };
    std::vector<char> prime(scheme.size(), 0);
    for (const Columns& key : keys) {
        for (std::uint32_t c : key) prime[c] = 1;
    }
    std::optional<Single> not_superkey;
    std::optional<Single> not_prime;
    for (const Single& s : cover) {
        if (meter.out()) return;
        if (judge.superkey(s.lhs)) continue;
        if (!not_superkey) not_superkey = s;
        if (!prime[s.rhs]) {
            not_prime = s;
            break;
        }
    }
    if (meter.out()) return;
    if (!not_superkey) {
        review.normal_form = NormalForm::boyce_codd;
        return;
    }
    if (!not_prime) {
        review.normal_form = NormalForm::third;
        review.violation = Violation{global(*not_superkey), ViolationReason::not_superkey};
        return;
    }
    // A name may be prime through a key not yet found.
    if (!keys_complete) return;
    Columns non_prime;
    for (std::uint32_t c = 0; c < scheme.size(); ++c) {
        if (!prime[c]) non_prime.push_back(c);
    }
    meter.used += scheme.size();
    for (const Columns& key : keys) {
        const std::optional<std::size_t> first = judge.first_part_reaching(key, non_prime);
        if (meter.out()) return;
        for (std::size_t k = first.value_or(key.size()); k < key.size(); ++k) {
            Columns part = key;
            part.erase(part.begin() + static_cast<std::ptrdiff_t>(k));
            close(judge.engine(), meter, part);
            if (meter.out()) return;
            std::optional<std::uint32_t> depends;
            for (std::uint32_t c : judge.engine().order()) {
                if (!prime[c]) {
                    depends = c;
                    break;
                }
            }
            if (!depends) continue;
            std::optional<Columns> smallest = judge.minimize(part, *depends);
            if (!smallest) return;
            review.normal_form = NormalForm::first;
            review.violation = Violation{global(Single{*smallest, *depends}), ViolationReason::part_of_key};
            return;
        }
    }
    review.normal_form = NormalForm::second;
    review.violation = Violation{global(*not_prime), ViolationReason::not_prime};
}

}  // namespace lossless::design_internal
