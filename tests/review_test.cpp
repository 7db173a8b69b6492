// The design review against a brute force over every subset of a small problem's names,
// and on textbook exercises worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "design/review.h"
#include "problem/problem.h"

namespace lossless {
namespace {

using Mask = std::uint32_t;

Mask mask_of(const Columns& columns) {
    Mask mask = 0;
    for (std::uint32_t c : columns) mask |= Mask{1} << c;
    return mask;
}

bool within(Mask part, Mask whole) { return (part & ~whole) == 0; }

// The relation's columns.
Columns relation_of(const AllNames& names) {
    Columns out(names.relation);
    for (std::uint32_t c = 0; c < names.relation; ++c) out[c] = c;
    return out;
}

// Dependencies as bit masks over at most 32 columns, closed by plain repetition.
struct Brute {
    std::vector<std::pair<Mask, Mask>> dependencies;

    Mask closure(Mask x) const {
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [lhs, rhs] : dependencies) {
                if (within(lhs, x) && !within(rhs, x)) {
                    x |= rhs;
                    grew = true;
                }
            }
        }
        return x;
    }

    // Every X->A within `scheme` that holds, A not in X.
    Brute projection(Mask scheme) const {
        Brute out;
        for (Mask x = 0; x <= scheme; ++x) {
            if (!within(x, scheme)) continue;
            const Mask added = closure(x) & scheme & ~x;
            for (Mask a = added; a != 0; a &= a - 1) out.dependencies.push_back({x, a & (~a + 1)});
        }
        return out;
    }

    bool superkey(Mask x, Mask scheme) const { return within(scheme, closure(x)); }

    std::vector<Mask> keys(Mask scheme) const {
        std::vector<Mask> keys;
        for (Mask x = 0; x <= scheme; ++x) {
            if (!within(x, scheme) || !superkey(x, scheme)) continue;
            bool minimal = true;
            for (Mask b = x; b != 0 && minimal; b &= b - 1) minimal = !superkey(x & ~(b & (~b + 1)), scheme);
            if (minimal) keys.push_back(x);
        }
        return keys;
    }

    NormalForm normal_form(Mask scheme) const {
        const std::vector<Mask> found = keys(scheme);
        Mask prime = 0;
        for (Mask k : found) prime |= k;
        bool bcnf = true, third = true, second = true;
        for (Mask x = 0; x <= scheme; ++x) {
            if (!within(x, scheme)) continue;
            const Mask added = closure(x) & scheme & ~x;
            if (added == 0 || superkey(x, scheme)) continue;
            bcnf = false;
            if ((added & ~prime) != 0) third = false;
            const bool part_of_key =
                std::any_of(found.begin(), found.end(), [&](Mask k) { return within(x, k) && x != k; });
            if (part_of_key && (added & ~prime) != 0) second = false;
        }
        return bcnf     ? NormalForm::boyce_codd
               : third  ? NormalForm::third
               : second ? NormalForm::second
                        : NormalForm::first;
    }

    // The full chase of a tableau with a row per scheme, on the columns of `relation`.
    bool lossless(const std::vector<Mask>& schemes, Mask relation) const {
        const Brute held = projection(relation);
        const std::size_t rows = schemes.size();
        // Symbol 0 is distinguished; row r's own symbol is r + 1.
        std::vector<std::vector<int>> cell(rows, std::vector<int>(32, 0));
        for (std::size_t r = 0; r < rows; ++r) {
            for (int c = 0; c < 32; ++c) cell[r][c] = ((schemes[r] >> c) & 1) ? 0 : static_cast<int>(r) + 1;
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [lhs, rhs] : held.dependencies) {
                const int a = std::countr_zero(rhs);
                for (std::size_t r = 0; r < rows; ++r) {
                    for (std::size_t s = 0; s < rows; ++s) {
                        bool agree = true;
                        for (int c = 0; c < 32 && agree; ++c) {
                            if ((lhs >> c) & 1) agree = cell[r][c] == cell[s][c];
                        }
                        if (!agree || cell[r][a] == cell[s][a]) continue;
                        const int keep = std::min(cell[r][a], cell[s][a]);
                        const int gone = std::max(cell[r][a], cell[s][a]);
                        for (auto& row : cell) {
                            if (row[a] == gone) row[a] = keep;
                        }
                        changed = true;
                    }
                }
            }
        }
        return std::any_of(cell.begin(), cell.end(), [&](const std::vector<int>& row) {
            for (int c = 0; c < 32; ++c) {
                if (((relation >> c) & 1) && row[c] != 0) return false;
            }
            return true;
        });
    }

    // Whether every dependency within `relation` follows from those within the schemes.
    bool preserving(const std::vector<Mask>& schemes, Mask relation) const {
        Brute local;
        for (Mask s : schemes) {
            const Brute p = projection(s);
            local.dependencies.insert(local.dependencies.end(), p.dependencies.begin(), p.dependencies.end());
        }
        for (const auto& [lhs, rhs] : projection(relation).dependencies) {
            if (!within(rhs, local.closure(lhs))) return false;
        }
        return true;
    }
};

Brute brute_of(const std::vector<FunctionalDependency>& dependencies) {
    Brute brute;
    for (const FunctionalDependency& d : dependencies) brute.dependencies.push_back({mask_of(d.lhs), mask_of(d.rhs)});
    return brute;
}

Brute brute_of(const ColumnForm& form) {
    Brute brute;
    for (std::size_t k = 0; k < form.lhs.size(); ++k) {
        brute.dependencies.push_back(
            {mask_of({form.lhs[k].begin(), form.lhs[k].end()}), mask_of({form.rhs[k].begin(), form.rhs[k].end()})});
    }
    return brute;
}

// A cover of `of` within `scheme`: equivalent on every subset, each right side one
// name, no left-side name extraneous and no dependency redundant.
::testing::AssertionResult minimal_cover_of(const std::vector<FunctionalDependency>& cover, const Brute& of,
                                            Mask scheme) {
    const Brute brute = brute_of(cover);
    for (Mask x = 0; x <= scheme; ++x) {
        if (!within(x, scheme)) continue;
        if ((brute.closure(x) & scheme) != (of.closure(x) & scheme)) {
            return ::testing::AssertionFailure() << "not equivalent on subset " << x;
        }
    }
    for (std::size_t k = 0; k < cover.size(); ++k) {
        const Mask lhs = mask_of(cover[k].lhs);
        const Mask rhs = mask_of(cover[k].rhs);
        if (cover[k].rhs.size() != 1 || !within(lhs | rhs, scheme) || within(rhs, lhs)) {
            return ::testing::AssertionFailure() << "dependency " << k << " is not one name within the scheme";
        }
        for (Mask b = lhs; b != 0; b &= b - 1) {
            if (within(rhs, of.closure(lhs & ~(b & (~b + 1))))) {
                return ::testing::AssertionFailure() << "dependency " << k << " has an extraneous name";
            }
        }
        Brute others = brute;
        others.dependencies.erase(others.dependencies.begin() + static_cast<std::ptrdiff_t>(k));
        if (within(rhs, others.closure(lhs)))
            return ::testing::AssertionFailure() << "dependency " << k << " is redundant";
    }
    return ::testing::AssertionSuccess();
}

std::vector<Mask> masks_of(const std::vector<Columns>& lists) {
    std::vector<Mask> masks;
    for (const Columns& c : lists) masks.push_back(mask_of(c));
    std::sort(masks.begin(), masks.end());
    return masks;
}

void check_violation(const Violation& violation, const Brute& all, Mask scheme, const std::vector<Mask>& keys,
                     NormalForm form);
void expect_no_violation_missed(const SchemeReview& review, const Brute& all, const std::vector<Mask>& keys,
                                NormalForm form);

// Everything a review lists holds; when it was not cut short, it lists all there is.
void check_scheme(const SchemeReview& review, const Brute& all, const std::string& where) {
    SCOPED_TRACE(where);
    const Mask scheme = mask_of(review.scheme);
    std::vector<Mask> keys = all.keys(scheme);
    std::sort(keys.begin(), keys.end());
    const NormalForm form = all.normal_form(scheme);
    if (review.cut_short != CutShort::no) {
        for (const FunctionalDependency& d : review.dependencies) {
            EXPECT_TRUE(within(mask_of(d.lhs) | mask_of(d.rhs), scheme) &&
                        within(mask_of(d.rhs), all.closure(mask_of(d.lhs))));
        }
        for (Mask key : masks_of(review.keys)) EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), key));
        if (review.normal_form) {
            EXPECT_EQ(*review.normal_form, form);
        }
    } else {
        EXPECT_TRUE(minimal_cover_of(review.dependencies, all, scheme));
        EXPECT_EQ(masks_of(review.keys), keys);
        ASSERT_TRUE(review.normal_form.has_value());
        EXPECT_EQ(*review.normal_form, form);
        ASSERT_EQ(review.violation.has_value(), form != NormalForm::boyce_codd);
    }
    ASSERT_EQ(review.violation.has_value(), !review.violations.empty());
    if (!review.violation) return;
    EXPECT_EQ(review.violations.front().dependency, review.violation->dependency);
    EXPECT_EQ(review.violations.front().reason, review.violation->reason);
    for (const Violation& violation : review.violations) check_violation(violation, all, scheme, keys, form);
    if (review.cut_short == CutShort::no && !review.violations_cut_short) {
        expect_no_violation_missed(review, all, keys, form);
    }
}

// One violation of `scheme`, in normal form `form` with `keys`, is one.
void check_violation(const Violation& violation, const Brute& all, Mask scheme, const std::vector<Mask>& keys,
                     NormalForm form) {
    const Mask lhs = mask_of(violation.dependency.lhs);
    const Mask rhs = mask_of(violation.dependency.rhs);
    SCOPED_TRACE("violation " + std::to_string(lhs) + "->" + std::to_string(rhs));
    Mask prime = 0;
    for (Mask k : keys) prime |= k;
    EXPECT_TRUE(within(lhs | rhs, scheme) && rhs != 0 && (rhs & lhs) == 0) << "the violation is not within the scheme";
    EXPECT_TRUE(within(rhs, all.closure(lhs))) << "the violation does not hold";
    EXPECT_FALSE(all.superkey(lhs, scheme)) << "the violation's left side is a superkey";
    switch (violation.reason) {
        case ViolationReason::not_superkey:
            EXPECT_EQ(form, NormalForm::third);
            break;
        case ViolationReason::not_prime:
            EXPECT_EQ(form, NormalForm::second);
            EXPECT_NE(rhs & ~prime, 0u) << "the violation's right side is prime";
            break;
        case ViolationReason::part_of_key:
            EXPECT_EQ(form, NormalForm::first);
            EXPECT_NE(rhs & ~prime, 0u) << "the violation's right side is prime";
            EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](Mask k) { return within(lhs, k) && lhs != k; }))
                << "the violation's left side is not part of a key";
            for (Mask b = lhs; b != 0; b &= b - 1) {
                EXPECT_FALSE(within(rhs, all.closure(lhs & ~(b & (~b + 1))))) << "the left side is not least";
            }
            break;
    }
}

// Every violation there is, is listed: for 3NF and 2NF, each dependency of the scheme's
// cover that breaks the next form up; for 1NF, each name outside every key that a part
// of a key determines, from a part of that key. None twice.
void expect_no_violation_missed(const SchemeReview& review, const Brute& all, const std::vector<Mask>& keys,
                                NormalForm form) {
    const Mask scheme = mask_of(review.scheme);
    Mask prime = 0;
    for (Mask k : keys) prime |= k;
    std::vector<std::pair<Mask, Mask>> listed;
    for (const Violation& v : review.violations)
        listed.push_back({mask_of(v.dependency.lhs), mask_of(v.dependency.rhs)});
    std::vector<std::pair<Mask, Mask>> distinct = listed;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "a violation is listed twice";
    const auto is_listed = [&](Mask lhs, Mask rhs) {
        return std::find(listed.begin(), listed.end(), std::pair{lhs, rhs}) != listed.end();
    };
    if (form == NormalForm::first) {
        for (Mask key : keys) {
            for (Mask b = key; b != 0; b &= b - 1) {
                const Mask part = key & ~(b & (~b + 1));
                for (Mask a = all.closure(part) & scheme & ~prime; a != 0; a &= a - 1) {
                    const Mask name = a & (~a + 1);
                    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                            [&](const auto& v) { return v.second == name && within(v.first, part); }))
                        << "missed: part " << part << " of key " << key << " determines " << name;
                }
            }
        }
        return;
    }
    std::size_t expected = 0;
    for (const FunctionalDependency& d : review.dependencies) {
        const Mask lhs = mask_of(d.lhs), rhs = mask_of(d.rhs);
        if (all.superkey(lhs, scheme) || (form == NormalForm::second && within(rhs, prime))) continue;
        ++expected;
        EXPECT_TRUE(is_listed(lhs, rhs)) << "missed: " << lhs << "->" << rhs;
    }
    EXPECT_EQ(listed.size(), expected);
}

void check_proposal(const Proposal& proposal, const Brute& all, Mask relation, NormalForm at_least,
                    const std::string& where) {
    SCOPED_TRACE(where);
    const std::vector<Mask> schemes = masks_of(proposal.schemes);
    if (proposal.cut_short != CutShort::no) {
        // Unfinished schemes; whatever verdicts they carry must still be right.
        if (proposal.full_chase_lossless) {
            EXPECT_EQ(*proposal.full_chase_lossless, all.lossless(schemes, relation));
        }
        if (proposal.preserving) {
            EXPECT_EQ(*proposal.preserving, all.preserving(schemes, relation));
        }
        return;
    }
    Mask covered = 0;
    for (Mask s : schemes) {
        covered |= s;
        EXPECT_GE(all.normal_form(s), at_least) << "scheme " << s;
        for (Mask t : schemes) EXPECT_TRUE(s == t || !within(s, t)) << "scheme " << s << " lies in " << t;
    }
    EXPECT_EQ(covered, relation);
    EXPECT_TRUE(all.lossless(schemes, relation));
    if (proposal.full_chase_lossless) {
        EXPECT_TRUE(*proposal.full_chase_lossless);
    }
    if (proposal.preserving) {
        EXPECT_EQ(*proposal.preserving, all.preserving(schemes, relation));
    }
}

// Removes one scheme equal to `scheme` from `schemes`; false when there is none.
bool take_out(std::vector<Mask>& schemes, Mask scheme) {
    const auto at = std::find(schemes.begin(), schemes.end(), scheme);
    if (at == schemes.end()) return false;
    schemes.erase(at);
    return true;
}

// The steps of the 3NF synthesis replayed: each group is the cover's dependencies with
// one left side, in order, the key added or held is a key, each scheme dropped lies
// within one still there, and what is left is the proposal.
void check_synthesis_steps(const Proposal& synthesis, const SchemeReview& relation, const Brute& all, Mask whole) {
    SCOPED_TRACE("3NF synthesis steps");
    const std::vector<Mask> keys = all.keys(whole);
    const auto is_key = [&](Mask k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
    std::vector<Mask> schemes;
    std::vector<FunctionalDependency> grouped;
    int key_steps = 0;
    for (const SynthesisStep& step : synthesis.synthesis_steps) {
        const Mask scheme = mask_of(step.scheme);
        switch (step.kind) {
            case SynthesisStepKind::group: {
                ASSERT_FALSE(step.dependencies.empty());
                Mask names = mask_of(step.dependencies.front().lhs);
                for (const FunctionalDependency& d : step.dependencies) {
                    EXPECT_EQ(d.lhs, step.dependencies.front().lhs) << "a group of two left sides";
                    names |= mask_of(d.rhs);
                }
                EXPECT_EQ(scheme, names);
                grouped.insert(grouped.end(), step.dependencies.begin(), step.dependencies.end());
                schemes.push_back(scheme);
                break;
            }
            case SynthesisStepKind::key_added:
                EXPECT_TRUE(is_key(scheme)) << "the key added is not a key: " << scheme;
                EXPECT_EQ(step.key, step.scheme);
                schemes.push_back(scheme);
                ++key_steps;
                break;
            case SynthesisStepKind::key_held:
                EXPECT_TRUE(is_key(mask_of(step.key))) << "the key held is not a key: " << mask_of(step.key);
                EXPECT_TRUE(within(mask_of(step.key), scheme));
                EXPECT_NE(std::find(schemes.begin(), schemes.end(), scheme), schemes.end());
                ++key_steps;
                break;
            case SynthesisStepKind::dropped:
                EXPECT_TRUE(within(scheme, mask_of(step.within)));
                EXPECT_TRUE(take_out(schemes, scheme)) << "dropped a scheme not there: " << scheme;
                EXPECT_NE(std::find(schemes.begin(), schemes.end(), mask_of(step.within)), schemes.end())
                    << "dropped within a scheme not there: " << mask_of(step.within);
                break;
        }
    }
    EXPECT_EQ(key_steps, 1);
    // Grouped by left side, in the order of first use: a reordering of the cover.
    std::vector<FunctionalDependency> cover = relation.dependencies;
    const auto order = [](const FunctionalDependency& a, const FunctionalDependency& b) {
        return std::tie(a.lhs, a.rhs) < std::tie(b.lhs, b.rhs);
    };
    std::sort(cover.begin(), cover.end(), order);
    std::sort(grouped.begin(), grouped.end(), order);
    EXPECT_EQ(grouped, cover);
    std::sort(schemes.begin(), schemes.end());
    EXPECT_EQ(schemes, masks_of(synthesis.schemes));
}

// The splits of the BCNF decomposition replayed: each splits a part there is on a
// dependency X->Y, Y being X+ less X within the part, into the parts a split gives; on a
// violation X is no superkey of the part, else X is one and XY is in BCNF. Without the
// parts inside another, what is left is the proposal.
void check_bcnf_splits(const Proposal& bcnf, const Brute& all, Mask whole) {
    SCOPED_TRACE("BCNF splits");
    std::vector<Mask> parts = {whole};
    std::size_t without_violation = 0;
    for (const BcnfSplit& split : bcnf.splits) {
        const Mask scheme = mask_of(split.scheme);
        const Mask x = mask_of(split.dependency.lhs), y = mask_of(split.dependency.rhs);
        SCOPED_TRACE("split " + std::to_string(scheme) + " on " + std::to_string(x) + "->" + std::to_string(y));
        ASSERT_TRUE(take_out(parts, scheme)) << "split a part not there";
        EXPECT_EQ(mask_of(split.closure), all.closure(x) & scheme);
        EXPECT_TRUE(within(x | y, scheme) && y != 0 && (x & y) == 0);
        std::vector<Mask> made;
        if (split.violation) {
            EXPECT_FALSE(all.superkey(x, scheme)) << "no violation: the left side is a superkey";
            EXPECT_EQ(y, all.closure(x) & scheme & ~x);
            made = {x | y, scheme & ~y};
        } else {
            without_violation += 1 + split.also.size();
            EXPECT_TRUE(all.superkey(x, scheme));
            EXPECT_EQ(std::popcount(y), 1);
            EXPECT_EQ(all.normal_form(x | y), NormalForm::boyce_codd);
            made = {x | y};
            for (std::uint32_t c : split.also) made.push_back(x | (Mask{1} << c));
            made.push_back(scheme & ~y & ~mask_of(split.also));
        }
        EXPECT_EQ(masks_of(split.parts), [&] {
            std::vector<Mask> sorted = made;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }());
        parts.insert(parts.end(), made.begin(), made.end());
    }
    EXPECT_EQ(without_violation, bcnf.splits_without_violation);
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    std::vector<Mask> kept;
    for (Mask p : parts) {
        if (std::none_of(parts.begin(), parts.end(), [&](Mask q) { return q != p && within(p, q); })) kept.push_back(p);
    }
    EXPECT_EQ(kept, masks_of(bcnf.schemes));
}

// The dependencies a proposal does not preserve are those of the relation's cover that
// the dependencies within its schemes do not imply.
void check_not_preserved(const Proposal& proposal, const SchemeReview& relation, const Brute& all) {
    Brute local;
    for (const Columns& scheme : proposal.schemes) {
        const Brute p = all.projection(mask_of(scheme));
        local.dependencies.insert(local.dependencies.end(), p.dependencies.begin(), p.dependencies.end());
    }
    std::vector<FunctionalDependency> lost;
    for (const FunctionalDependency& d : relation.dependencies) {
        if (!within(mask_of(d.rhs), local.closure(mask_of(d.lhs)))) lost.push_back(d);
    }
    EXPECT_EQ(proposal.not_preserved, lost);
}

// Random problems over A..F, with X and Y in no scheme now and then.
std::string random_problem(std::mt19937& rng) {
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int width = 1 + below(6);
    const auto names = [&](int most, int from) {
        std::string out;
        const int count = 1 + below(most);
        for (int k = 0; k < count; ++k) out += (k ? "," : "") + std::string(1, "ABCDEFXY"[below(from)]);
        return out;
    };
    std::string text;
    const int schemes = 1 + below(4);
    for (int k = 0; k < schemes; ++k) text += names(width, width) + "\n";
    text += "\n";
    const int from = below(3) == 0 ? width + 2 : width;
    const int dependencies = below(7);
    for (int k = 0; k < dependencies; ++k) {
        std::string lhs = names(2, from), rhs = names(3, from);
        text += lhs + "->" + rhs + "\n";
    }
    return text;
}

void check_review(const AllNames& names, const DesignReview& review) {
    const Brute all = brute_of(names.form);
    const Mask relation = (Mask{1} << names.relation) - 1;
    const Mask every = (Mask{1} << names.form.columns) - 1;
    if (review.cover.cut_short == CutShort::no) {
        EXPECT_TRUE(minimal_cover_of(review.cover.dependencies, all, every));
    } else {
        const Brute cover = brute_of(review.cover.dependencies);
        for (Mask x = 0; x <= every; ++x) EXPECT_EQ(cover.closure(x), all.closure(x)) << "cut short, not equivalent";
    }
    check_scheme(review.relation, all, "the relation");
    ASSERT_EQ(review.scheme_count(), names.form.rows.size());
    for (std::size_t k = 0; k < review.scheme_count(); ++k) {
        check_scheme(review.scheme(k), all, "scheme " + std::to_string(k + 1));
    }
    check_proposal(review.synthesis_3nf, all, relation, NormalForm::third, "3NF synthesis");
    if (review.synthesis_3nf.cut_short == CutShort::no && review.synthesis_3nf.preserving) {
        EXPECT_TRUE(*review.synthesis_3nf.preserving);
    }
    check_proposal(review.bcnf_decomposition, all, relation, NormalForm::boyce_codd, "BCNF decomposition");
    for (const Proposal* proposal : {&review.synthesis_3nf, &review.bcnf_decomposition}) {
        if (proposal->cut_short != CutShort::no || proposal->trace_cut_short) continue;
        if (proposal->preserving) check_not_preserved(*proposal, review.relation, all);
    }
    if (review.synthesis_3nf.cut_short == CutShort::no && !review.synthesis_3nf.trace_cut_short) {
        check_synthesis_steps(review.synthesis_3nf, review.relation, all, relation);
    }
    if (review.bcnf_decomposition.cut_short == CutShort::no && !review.bcnf_decomposition.trace_cut_short) {
        check_bcnf_splits(review.bcnf_decomposition, all, relation);
    }
    ASSERT_EQ(review.two_scheme_test.has_value(), names.form.rows.size() == 2);
    if (review.two_scheme_test) {
        const Mask first = mask_of({names.form.rows[0].begin(), names.form.rows[0].end()});
        const Mask second = mask_of({names.form.rows[1].begin(), names.form.rows[1].end()});
        const Mask closed = all.closure(first & second);
        EXPECT_EQ(mask_of(review.two_scheme_test->common), first & second);
        const std::optional<std::size_t> determines = within(first, closed)    ? std::optional<std::size_t>(0)
                                                      : within(second, closed) ? std::optional<std::size_t>(1)
                                                                               : std::nullopt;
        EXPECT_EQ(review.two_scheme_test->determines, determines);
        EXPECT_EQ(determines.has_value(), all.lossless({first, second}, relation));
    }
}

TEST(Review, AgreesWithBruteForceOnRandomProblems) {
    std::mt19937 rng(17);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = random_problem(rng);
        SCOPED_TRACE(text);
        const AllNames names = all_names(parse_problem(text));
        // Half the time the first closure of one name that holds two or more serves as the
        // base the others grow from, as a large one does on a large problem.
        ReviewBudget budget;
        if (round % 2 == 1) budget.base_closure = 2;
        const DesignReview review = review_design(names, budget);
        ASSERT_EQ(review.cover.cut_short, CutShort::no);
        ASSERT_EQ(review.relation.cut_short, CutShort::no);
        for (const SchemeReview& scheme : review.schemes) ASSERT_EQ(scheme.cut_short, CutShort::no);
        ASSERT_EQ(review.synthesis_3nf.cut_short, CutShort::no);
        ASSERT_EQ(review.bcnf_decomposition.cut_short, CutShort::no);
        for (const Proposal* proposal : {&review.synthesis_3nf, &review.bcnf_decomposition}) {
            ASSERT_TRUE(proposal->full_chase_lossless && proposal->marking_lossless && proposal->preserving);
        }
        check_review(names, review);
        const Brute all = brute_of(names.form);
        for (Mask x = 0; x < (Mask{1} << names.form.columns); x += 1 + static_cast<Mask>(rng() % 7)) {
            Columns of;
            for (std::uint32_t c = 0; c < names.form.columns; ++c) {
                if ((x >> c) & 1) of.push_back(c);
            }
            const AttributeClosure closure = closure_steps(names, of, 1'000'000);
            EXPECT_EQ(mask_of(closure.closure), all.closure(x));
            Mask reached = x;
            for (const ClosureStep& step : closure.steps) {
                // The first dependency as written that adds anything.
                for (std::size_t k = 0; k < all.dependencies.size(); ++k) {
                    const auto& [lhs, rhs] = all.dependencies[k];
                    if (within(lhs, reached) && !within(rhs, reached)) {
                        EXPECT_EQ(step.dependency, k);
                        break;
                    }
                }
                EXPECT_EQ(mask_of(step.added), all.dependencies[step.dependency].second & ~reached);
                reached |= mask_of(step.added);
            }
            EXPECT_EQ(reached, all.closure(x));
        }
    }
}

// With budgets too small to finish, every part says it was cut short, and nothing it
// still shows is wrong.
TEST(Review, CutShortNeverWrong) {
    std::mt19937 rng(18);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = random_problem(rng);
        SCOPED_TRACE(text);
        const AllNames names = all_names(parse_problem(text));
        const auto small = [&] { return std::uint64_t{rng() % 400}; };
        const ReviewBudget budget{.closure = small(),
                                  .cover = small(),
                                  .scheme = small(),
                                  .all_schemes = small(),
                                  .proposal = small(),
                                  .bcnf = small(),
                                  .proposal_test = small(),
                                  .proposal_cells = small(),
                                  .scheme_overhead = small(),
                                  .all_schemes_per_name = small() % 50,
                                  .all_schemes_most = small() % 50};
        SCOPED_TRACE(::testing::Message() << "budgets " << budget.cover << " " << budget.scheme << " "
                                          << budget.all_schemes << " " << budget.proposal << " " << budget.bcnf << " "
                                          << budget.proposal_test << " " << budget.scheme_overhead);
        check_review(names, review_design(names, budget));
    }
}

// Textbook exercises, each answer worked by hand.
struct Named {
    const Problem& problem;
    const AllNames& names;

    std::string operator()(const Columns& columns) const {
        std::string out;
        for (std::uint32_t c : columns)
            out += (out.empty() ? "" : ",") + std::string(problem.name(name_of(problem, names, c)));
        return out;
    }
    std::string operator()(const FunctionalDependency& d) const { return (*this)(d.lhs) + "->" + (*this)(d.rhs); }
    template <typename T>
    std::vector<std::string> sorted(const std::vector<T>& items) const {
        std::vector<std::string> out;
        for (const T& item : items) out.push_back((*this)(item));
        std::sort(out.begin(), out.end());
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST(Review, TextbookExercises) {
    const struct {
        const char* name;
        const char* problem;
        Strings cover;
        Strings keys;
        NormalForm normal_form;
        const char* violation;
        ViolationReason reason;
        Strings synthesis;
        bool synthesis_preserving;
        Strings bcnf;
        bool bcnf_preserving;
    } cases[] = {
        {"Silberschatz's R(A,B,C,D,E)",
         "A,B,C\nA,D,E\n\nA->B,C\nC,D->E\nB->D\nE->A\n",
         {"A->B", "A->C", "B->D", "C,D->E", "E->A"},
         {"A", "B,C", "C,D", "E"},
         NormalForm::third,
         "B->D",
         ViolationReason::not_superkey,
         {"A,B,C", "A,E", "B,D", "C,D,E"},
         true,
         {"A,B,C,E", "B,D"},
         false},
        {"a banker scheme in 3NF, not BCNF",
         "branch,customer,banker\n\nbanker->branch\ncustomer,branch->banker\n",
         {"banker->branch", "branch,customer->banker"},
         {"banker,customer", "branch,customer"},
         NormalForm::third,
         "banker->branch",
         ViolationReason::not_superkey,
         {"banker,branch,customer"},
         true,
         {"banker,branch", "banker,customer"},
         false},
        {"a partial key dependency",
         "student,course,grade,name\n\nstudent,course->grade\nstudent->name\n",
         {"course,student->grade", "student->name"},
         {"course,student"},
         NormalForm::first,
         "student->name",
         ViolationReason::part_of_key,
         {"course,grade,student", "name,student"},
         true,
         {"course,grade,student", "name,student"},
         true},
        {"a transitive dependency",
         "A,B,C\n\nA->B\nB->C\n",
         {"A->B", "B->C"},
         {"A"},
         NormalForm::second,
         "B->C",
         ViolationReason::not_prime,
         {"A,B", "B,C"},
         true,
         {"A,B", "B,C"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Problem problem = parse_problem(c.problem);
        const AllNames names = all_names(problem);
        const DesignReview review = review_design(names);
        const Named named{problem, names};
        EXPECT_EQ(named.sorted(review.cover.dependencies), c.cover);
        EXPECT_EQ(review.relation.cut_short, CutShort::no);
        EXPECT_EQ(named.sorted(review.relation.keys), c.keys);
        EXPECT_EQ(review.relation.normal_form, c.normal_form);
        ASSERT_TRUE(review.relation.violation.has_value());
        EXPECT_EQ(named(review.relation.violation->dependency), c.violation);
        EXPECT_EQ(review.relation.violation->reason, c.reason);
        EXPECT_EQ(named.sorted(review.synthesis_3nf.schemes), c.synthesis);
        EXPECT_EQ(review.synthesis_3nf.preserving, c.synthesis_preserving);
        EXPECT_EQ(review.synthesis_3nf.full_chase_lossless, true);
        EXPECT_EQ(named.sorted(review.bcnf_decomposition.schemes), c.bcnf);
        EXPECT_EQ(review.bcnf_decomposition.preserving, c.bcnf_preserving);
        EXPECT_EQ(review.bcnf_decomposition.full_chase_lossless, true);
    }
}

// The schemes of Silberschatz's decomposition, the two-scheme test and A+ step by step.
TEST(Review, TextbookSchemesAndClosure) {
    const Problem problem = parse_problem("A,B,C\nA,D,E\n\nA->B,C\nC,D->E\nB->D\nE->A\n");
    const AllNames names = all_names(problem);
    const DesignReview review = review_design(names);
    const Named named{problem, names};
    ASSERT_EQ(review.schemes.size(), 2u);
    EXPECT_EQ(named.sorted(review.schemes[0].dependencies), (Strings{"A->B", "A->C", "B,C->A"}));
    EXPECT_EQ(named.sorted(review.schemes[0].keys), (Strings{"A", "B,C"}));
    EXPECT_EQ(review.schemes[0].normal_form, NormalForm::boyce_codd);
    EXPECT_FALSE(review.schemes[0].violation.has_value());
    EXPECT_EQ(named.sorted(review.schemes[1].dependencies), (Strings{"A->E", "E->A", "E->D"}));
    EXPECT_EQ(named.sorted(review.schemes[1].keys), (Strings{"A", "E"}));
    EXPECT_EQ(review.schemes[1].normal_form, NormalForm::boyce_codd);
    ASSERT_TRUE(review.two_scheme_test.has_value());
    EXPECT_EQ(named(review.two_scheme_test->common), "A");
    EXPECT_EQ(review.two_scheme_test->determines, 0u);

    const AttributeClosure a = closure_steps(names, {problem.column[0]}, 1000);
    EXPECT_EQ(named(a.closure), "A,B,C,D,E");
    ASSERT_EQ(a.steps.size(), 3u);
    const std::pair<std::size_t, const char*> steps[] = {{0, "B,C"}, {2, "D"}, {1, "E"}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(a.steps[k].dependency, steps[k].first);
        EXPECT_EQ(named(a.steps[k].added), steps[k].second);
    }
    ASSERT_EQ(review.cover.steps.size(), 1u);
    EXPECT_EQ(review.cover.steps[0].rule, CoverRule::split);
    EXPECT_EQ(named(review.cover.steps[0].before), "A->B,C");
}

// A name in no scheme still carries what it implies: A->X and X->B give A->B.
TEST(Review, NamesInNoSchemeCount) {
    const Problem problem = parse_problem("A,B\nA,C\n\nA->X\nX->B\n");
    const AllNames names = all_names(problem);
    const DesignReview review = review_design(names);
    const Named named{problem, names};
    EXPECT_EQ(named.sorted(review.cover.dependencies), (Strings{"A->X", "X->B"}));
    EXPECT_EQ(named.sorted(review.relation.dependencies), (Strings{"A->B"}));
    EXPECT_EQ(named.sorted(review.relation.keys), (Strings{"A,C"}));
    ASSERT_TRUE(review.two_scheme_test.has_value());
    EXPECT_EQ(review.two_scheme_test->determines, 0u);
    EXPECT_EQ(named(closure_steps(names, {problem.column[0]}, 1000).closure), "A,B,X");
}

// Each step of the minimal cover names the dependency as written it takes a part of, and
// a redundant one that only repeats a dependency kept names that one, not "the others":
// A,B->C reduced to A->C beside a written A->C is a repeat, and one of them stays.
TEST(Review, CoverStepsNameWhatTheyDrop) {
    const std::vector<std::pair<const char*, Strings>> cases = {
        {"A,B->C\nA->C\n", {"extraneous 1 A,B->C", "redundant 1 A->C, as 2"}},
        {"A->C\nA,B->C\n", {"extraneous 2 A,B->C", "redundant 1 A->C, as 2"}},
        {"A,B->C\nA,C->C\nA->B\nA->C\n", {"trivial 2 A,C->C", "extraneous 1 A,B->C", "redundant 1 A->C, as 4"}},
        {"A->B\nB->C\nA->C\n", {"redundant 3 A->C"}},
        {"A->B\nA,B->C,D\n", {"split 2 A,B->C,D", "extraneous 2 A,B->C", "extraneous 2 A,B->D"}},
        {"A,B->C\nB,A->C\nA->B\n", {"repeated 2 A,B->C", "extraneous 1 A,B->C"}},
    };
    const char* rules[] = {"split", "trivial", "repeated", "extraneous", "redundant"};
    for (const auto& [dependencies, expected] : cases) {
        const std::string text = std::string("A,B,C,D\n\n") + dependencies;
        SCOPED_TRACE(text);
        const Problem problem = parse_problem(text);
        const AllNames names = all_names(problem);
        const Named named{problem, names};
        Strings steps;
        for (const CoverStep& step : review_design(names).cover.steps) {
            steps.push_back(std::string(rules[static_cast<int>(step.rule)]) + " " +
                            std::to_string(step.dependency + 1) + " " + named(step.before) +
                            (step.same_as ? ", as " + std::to_string(*step.same_as + 1) : ""));
        }
        EXPECT_EQ(steps, expected);
    }
}

// n names A_i and n names B_i that determine each other: 2^n keys.
std::string pairs(int n) {
    std::string schemes, dependencies;
    for (int i = 0; i < n; ++i) {
        const std::string a = "A" + std::to_string(i), b = "B" + std::to_string(i);
        schemes += (i ? "," : "") + a + "," + b;
        dependencies += a + "->" + b + "\n" + b + "->" + a + "\n";
    }
    return schemes + "\n\n" + dependencies;
}

TEST(Review, SixteenNamesReviewedCompletely) {
    const AllNames names = all_names(parse_problem(pairs(8)));
    const DesignReview review = review_design(names);
    EXPECT_EQ(review.relation.cut_short, CutShort::no);
    EXPECT_EQ(review.relation.keys.size(), 256u);
    EXPECT_EQ(review.relation.normal_form, NormalForm::third);
    ASSERT_EQ(review.schemes.size(), 1u);
    EXPECT_EQ(review.schemes[0].cut_short, CutShort::no);
    EXPECT_EQ(review.schemes[0].keys.size(), 256u);
    EXPECT_EQ(review.bcnf_decomposition.cut_short, CutShort::no);
    // A pair per split, and the names that remain: a key.
    EXPECT_EQ(review.bcnf_decomposition.schemes.size(), 9u);
}

// Too wide for the budget, a small one or the default: cut short, and each key listed
// is a key, for the relation and its one scheme alike.
TEST(Review, WideSchemeCutShortNotWrong) {
    ReviewBudget small;
    small.scheme = 200'000;
    for (const auto& [n, budget] : {std::pair{12, small}, std::pair{20, ReviewBudget{}}}) {
        SCOPED_TRACE(n);
        const Problem problem = parse_problem(pairs(n));
        const AllNames names = all_names(problem);
        const DesignReview review = review_design(names, budget);
        ASSERT_EQ(review.schemes.size(), 1u);
        for (const SchemeReview& scheme : {review.relation, review.schemes[0]}) {
            EXPECT_EQ(scheme.cut_short, CutShort::work);
            EXPECT_GT(scheme.keys.size(), 0u);
            EXPECT_LT(scheme.keys.size(), std::size_t{1} << n);
            for (const Columns& key : scheme.keys) {
                // One of each pair.
                ASSERT_EQ(key.size(), static_cast<std::size_t>(n));
                EXPECT_EQ(closure_steps(names, key, 100'000).closure.size(), 2 * key.size());
            }
            if (scheme.normal_form) {
                EXPECT_EQ(*scheme.normal_form, NormalForm::third);
            }
            EXPECT_FALSE(scheme.violation.has_value());
        }
    }
}

// Each part of a complete BCNF decomposition is in BCNF by a brute force over every
// subset, the parts hold every name, and the chase finds them lossless.
void expect_bcnf_parts(const AllNames& names, const Proposal& bcnf) {
    const Brute all = brute_of(names.form);
    Mask covered = 0;
    for (const Columns& scheme : bcnf.schemes) {
        const Mask s = mask_of(scheme);
        covered |= s;
        for (Mask x = s;; x = (x - 1) & s) {
            const Mask within = all.closure(x) & s;
            EXPECT_TRUE(within == x || within == s) << "scheme " << s << " is not in BCNF: " << x;
            if (x == 0) break;
        }
    }
    EXPECT_EQ(covered, (Mask{1} << names.relation) - 1);
    EXPECT_EQ(bcnf.full_chase_lossless, true);
    EXPECT_FALSE(bcnf.trace_cut_short);
    check_bcnf_splits(bcnf, all, (Mask{1} << names.relation) - 1);
}

// A part too wide for every subset, where no single name and no dependency as written
// shows a violation: once f,w->z splits z off, d and e determine f only through z, which
// the part lacks. The pairs of the part's names show it, and the part is split there.
TEST(Review, WidePartSplitWhereOnlyAPairShowsAViolation) {
    std::string scheme = "K0,K1,w,z", dependencies = "K0->K1\nK1->K0\nK0->w,z\n";
    for (char c = 'a'; c <= 'q'; ++c) {
        scheme += std::string(",") + c;
        dependencies += std::string("K0->") + c + "\n";
    }
    const Problem problem = parse_problem(scheme + "\n\n" + dependencies + "f,w->z\nd,e->z\nz->f\n");
    const AllNames names = all_names(problem);
    const DesignReview review = review_design(names, ReviewBudget{});
    const Proposal& bcnf = review.bcnf_decomposition;
    ASSERT_EQ(bcnf.cut_short, CutShort::no);
    expect_bcnf_parts(names, bcnf);
    const Strings parts = Named{problem, names}.sorted(bcnf.schemes);
    EXPECT_NE(std::find(parts.begin(), parts.end(), "d,e,f"), parts.end()) << ::testing::PrintToString(parts);
}

// Wider than every subset is tried: the BCNF decomposition decides such parts from the
// closures of their names.
TEST(Review, WideSchemesDecomposedIntoBcnf) {
    std::mt19937 rng(22);
    const int width = 18;
    const auto name = [](int k) { return std::string(1, static_cast<char>('A' + k)); };
    int decided = 0;
    for (int round = 0; round < 40; ++round) {
        std::string text;
        for (int k = 0; k < width; ++k) text += (k ? "," : "") + name(k);
        text += "\n\n";
        // A cycle through most names keeps a part wide; a few wider left sides besides.
        std::vector<int> order(width);
        for (int k = 0; k < width; ++k) order[k] = k;
        std::shuffle(order.begin(), order.end(), rng);
        const int cycle = 14 + static_cast<int>(rng() % 5);
        for (int k = 0; k < cycle; ++k) text += name(order[k]) + "->" + name(order[(k + 1) % cycle]) + "\n";
        const int dependencies = 2 + static_cast<int>(rng() % 6);
        for (int k = 0; k < dependencies; ++k) {
            const int lhs = 1 + static_cast<int>(rng() % 3 == 0);
            for (int i = 0; i < lhs; ++i) text += (i ? "," : "") + name(static_cast<int>(rng() % width));
            text += "->" + name(static_cast<int>(rng() % width)) + "\n";
        }
        SCOPED_TRACE(text);
        const AllNames names = all_names(parse_problem(text));
        ReviewBudget budget;
        if (round % 2 == 1) budget.base_closure = 2;
        const DesignReview review = review_design(names, budget);
        const Proposal& bcnf = review.bcnf_decomposition;
        if (bcnf.cut_short != CutShort::no) continue;
        ++decided;
        expect_bcnf_parts(names, bcnf);
    }
    EXPECT_GT(decided, 30);
}

// Relations wider than every subset is tried that are in BCNF already: a composite key,
// two candidate keys, a key and a composite one, a ring of keys. Each stays whole.
TEST(Review, WideRelationsInBcnfStayWhole) {
    const auto named = [](const char* prefix, int n) {
        std::vector<std::string> out;
        for (int k = 1; k <= n; ++k) out.push_back(prefix + std::to_string(k));
        return out;
    };
    const auto determine = [](const std::string& lhs, const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& name : names) out += lhs + "->" + name + "\n";
        return out;
    };
    const auto line = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
        return out;
    };
    const std::vector<std::string> a = named("a", 18);
    std::vector<std::string> ring = named("k", 20);
    std::string ring_dependencies;
    for (std::size_t k = 0; k < ring.size(); ++k)
        ring_dependencies += ring[k] + "->" + ring[(k + 1) % ring.size()] + "\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"p,q," + line(a), determine("p,q", a)},
        {"p,q,r,s," + line(a), determine("p,q", a) + determine("r,s", a) + "p,q->r,s\nr,s->p,q\n"},
        {"id,name,day," + line(a), determine("id", a) + "id->name,day\nname,day->id\n"},
        {line(ring), ring_dependencies},
    };
    for (const auto& [scheme, dependencies] : cases) {
        const std::string text = scheme + "\n\n" + dependencies;
        SCOPED_TRACE(text);
        const Problem problem = parse_problem(text);
        const AllNames names = all_names(problem);
        const DesignReview review = review_design(names, ReviewBudget{});
        EXPECT_EQ(review.relation.normal_form, NormalForm::boyce_codd);
        const Proposal& bcnf = review.bcnf_decomposition;
        EXPECT_EQ(bcnf.cut_short, CutShort::no);
        EXPECT_EQ(bcnf.splits_without_violation, 0u);
        const Named named_of{problem, names};
        EXPECT_EQ(named_of.sorted(bcnf.schemes), Strings{named_of(relation_of(names))});
    }
}

// Wide random relations with a key of two names, where most left sides have two names
// too, so that single names rarely show a violation. However few least sets each name may try before a split
// without a violation, the decomposition is complete, every part is in BCNF and the
// join lossless; a relation in BCNF is split only by such splits, and with the default
// none of them splits a relation in BCNF.
TEST(Review, WideRandomRelationsDecomposedCompletely) {
    std::mt19937 rng(31);
    const int width = 20;
    int without_violation = 0;
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (int k = 0; k < width; ++k) text += (k ? ",n" : "n") + std::to_string(k);
        text += "\n\n";
        // A key of two names keeps the relation's names from determining it alone.
        text += "n0,n1->";
        for (int k = 2; k < width; ++k) text += (k > 2 ? ",n" : "n") + std::to_string(k);
        text += "\n";
        const auto name = [&] {
            const int k = static_cast<int>(rng() % (width + 2));
            return k < width ? "n" + std::to_string(k) : "x" + std::to_string(k - width);
        };
        const int dependencies = 3 + static_cast<int>(rng() % 8);
        for (int k = 0; k < dependencies; ++k) {
            text += name();
            if (rng() % 5 != 0) text += "," + name();
            text += "->" + name() + "\n";
        }
        SCOPED_TRACE(text);
        const AllNames names = all_names(parse_problem(text));
        const SchemeReview relation = review_design(names, ReviewBudget{}).relation;
        ASSERT_EQ(relation.cut_short, CutShort::no);
        const bool in_bcnf = relation.normal_form == NormalForm::boyce_codd;
        for (const std::size_t least_sets : {std::size_t{0}, std::size_t{1}, ReviewBudget{}.least_sets}) {
            SCOPED_TRACE(least_sets);
            ReviewBudget budget;
            budget.least_sets = least_sets;
            const Proposal bcnf = review_design(names, budget).bcnf_decomposition;
            ASSERT_EQ(bcnf.cut_short, CutShort::no);
            expect_bcnf_parts(names, bcnf);
            if (in_bcnf && (bcnf.splits_without_violation == 0 || least_sets == ReviewBudget{}.least_sets)) {
                EXPECT_EQ(bcnf.schemes.size(), 1u);
            }
            if (least_sets == 0) without_violation += bcnf.splits_without_violation != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(without_violation, 5);
}

// Thousands of dependencies into one name: the search back from it for each one stops
// after a few hundred names, so each costs a few hundred units of work, not one per
// dependency into the name, and the minimal cover finishes; every u_k->y stays, as
// nothing else reaches y from u_k.
TEST(Review, SearchBackFromANameIsBounded) {
    const int n = 5000;
    std::string problem;
    for (int k = 0; k < n; ++k) problem += "g,r" + std::to_string(k) + "\n";
    problem += "g,y\n";
    for (int k = 0; k < n; ++k) problem += "u" + std::to_string(k) + "\n";
    problem += "\ng->y\n";
    for (int k = 0; k < n; ++k) problem += "u" + std::to_string(k) + "->y\n";
    const AllNames names = all_names(parse_problem(problem));
    ReviewBudget budget;
    budget.cover = 1000 * n;
    const DesignReview review = review_design(names, budget);
    EXPECT_EQ(review.cover.cut_short, CutShort::no);
    EXPECT_EQ(review.cover.dependencies.size(), static_cast<std::size_t>(n) + 1);
}

// Many small schemes beside a large cover: each scheme's review costs what its own
// names lead to, not a walk over the whole cover, so every one is complete.
TEST(Review, SmallSchemesCostWhatTheirNamesLeadTo) {
    const int n = 3000;
    std::string schemes, dependencies;
    for (int k = 0; k < n; ++k) {
        const std::string x = "x" + std::to_string(k), y = "y" + std::to_string(k);
        schemes += x + "," + y + "\n";
        dependencies += x + "->" + y + "\n";
    }
    const DesignReview review = review_design(all_names(parse_problem(schemes + "\n" + dependencies)));
    ASSERT_EQ(review.schemes.size(), static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < review.schemes.size(); ++k) {
        ASSERT_EQ(review.schemes[k].cut_short, CutShort::no) << "scheme " << k + 1;
        EXPECT_EQ(review.schemes[k].normal_form, NormalForm::boyce_codd);
    }
}

// Schemes that need no work at all still cost their fixed charge, so a problem of very
// many of them reviews only a bounded number, in order, and says the rest were cut short.
TEST(Review, ManySmallSchemesStayWithinTheBudget) {
    std::string problem;
    for (int k = 0; k < 100; ++k) problem += "N" + std::to_string(k) + "\n";
    const AllNames names = all_names(parse_problem(problem));
    ReviewBudget budget;
    budget.all_schemes = 10 * budget.scheme_overhead;
    budget.all_schemes_per_name = 0;
    const DesignReview review = review_design(names, budget);
    ASSERT_EQ(review.scheme_count(), 100u);
    std::size_t reviewed = 0;
    while (reviewed < 100 && review.scheme(reviewed).cut_short == CutShort::no) ++reviewed;
    EXPECT_GT(reviewed, 0u);
    EXPECT_LE(reviewed, 10u);
    // Those not reached are only counted: a million of them cost no memory.
    EXPECT_LE(review.schemes.size(), reviewed + 1);
    for (std::size_t k = reviewed; k < 100; ++k) {
        EXPECT_EQ(review.scheme(k).cut_short, CutShort::review) << k;
        EXPECT_FALSE(review.scheme(k).normal_form.has_value()) << k;
    }
}

// A proposal of thousands of schemes over thousands of names (a tableau of millions of
// cells) still gets the marking test's verdict, and with it the full chase's.
TEST(Review, LargeProposalsHaveVerdicts) {
    const int n = 2100;
    std::string schemes, dependencies;
    for (int k = 0; k < n; ++k) {
        const std::string a = "a" + std::to_string(k), b = "a" + std::to_string(k + 1);
        schemes += a + "," + b + "\n";
        dependencies += a + "->" + b + "\n";
    }
    const DesignReview review = review_design(all_names(parse_problem(schemes + "\n" + dependencies)));
    ASSERT_EQ(review.synthesis_3nf.cut_short, CutShort::no);
    EXPECT_EQ(review.synthesis_3nf.schemes.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(review.synthesis_3nf.marking_lossless, true);
    EXPECT_EQ(review.synthesis_3nf.full_chase_lossless, true);
}

}  // namespace
}  // namespace lossless
