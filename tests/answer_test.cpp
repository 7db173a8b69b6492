// A student's answer checked: the reader of answer files, and the verdicts against a
// brute force over every subset of a small problem's names, on answers built right from
// the brute force and on answers made wrong by one change.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "design/answer.h"
#include "design/review.h"
#include "explain/answer_reading.h"
#include "problem/problem.h"

namespace lossless {
namespace {

// ---- The reader -----------------------------------------------------------------------

// The answer as one line: the headings read ("keys: "), then each item and note: "keys@2:A", "cover@5:A,B>C",
// "nf@7:A,B=BCNF", "note2@9" (the note's kind by its number).
std::string summary(const ParsedAnswer& answer) {
    // Both arrays are indexed by the enum's number, so their order has to follow AnswerSection and
    // NormalForm.
    static const char* const section[] = {"keys", "cover", "nf", "dec"};
    static const char* const form[] = {"1NF", "2NF", "3NF", "BCNF"};
    std::string out;
    for (AnswerSection heading : answer.sections) out += std::string(section[static_cast<int>(heading)]) + ": ";
    const auto list = [](const std::vector<std::string>& names) {
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
        return joined;
    };
    for (const AnswerItem& item : answer.items) {
        out += std::string(section[static_cast<int>(item.section)]) + "@" + std::to_string(item.line) + ":" +
               list(item.names);
        // The mark is written even before an empty list, so a normal form claimed without names
        // reads "nf@1:=3NF", with nothing between the colon and the equals sign.
        if (item.section == AnswerSection::cover) out += ">" + list(item.rhs);
        if (item.section == AnswerSection::normal_form) out += std::string("=") + form[static_cast<int>(item.form)];
        out += " ";
    }
    for (const AnswerNote& note : answer.notes) {
        out += "note" + std::to_string(static_cast<int>(note.kind)) + "@" + std::to_string(note.line) + " ";
    }
    return out;
}

// Headings come first in the expected line, then items, then notes, whatever their order in the
// text. After an item a blank line closes the section: in "decomposition:\nA,B\n\nB,C\n" the last
// line becomes note1@4 rather than a second scheme. Lines under an unknown heading get no note of
// their own, only the heading does.
TEST(AnswerReading, SectionsItemsAndOddLines) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"keys:\nA\nB , C\n", "keys: keys@2:A keys@3:B,C "},
        {"keys: A\nB\n", "keys: keys@1:A keys@2:B "},
        {"Keys:\r\nA\r\n", "keys: keys@2:A "},
        {"cover:\nA->B\n C , D -> E \n", "cover: cover@2:A>B cover@3:C,D>E "},
        {"cover: A->B,C\n", "cover: cover@1:A>B,C "},
        {"normal form: 3NF\n", "nf: nf@1:=3NF "},
        {"normal form:\nbcnf\n", "nf: nf@2:=BCNF "},
        {"Normal form of A, B: 2nf\n", "nf: nf@1:A,B=2NF "},
        {"normal form of a,b: 1NF\n", "nf: nf@1:a,b=1NF "},
        {"decomposition:\nA,B\n\nB,C\n", "dec: dec@2:A,B note1@4 "},
        {"decomposition:\nA,B\nB,C\n\nkeys:\nA\n", "dec: keys: dec@2:A,B dec@3:B,C keys@6:A "},
        {"keys:\nA\ncover:\nA->B\n", "keys: cover: keys@2:A cover@4:A>B "},
        {"A\n", "note1@1 "},
        {"answers: x\nA\nB\n\nkeys: A\n", "keys: keys@5:A note0@1 "},
        {"cover:\nA\nA->B->C\n->B\nA->\n", "cover: note2@2 note2@3 note2@4 note2@5 "},
        {"normal form: 4NF\n", "nf: note3@1 "},
        {"keys:\n\n\nA\n", "keys: note1@4 "},
        {"keys:\nA", "keys: keys@2:A "},
        {"  keys  :  A , B  \n", "keys: keys@1:A,B "},
        {"keys:\nA\n\nkeys:\nB\n", "keys: keys@2:A keys@5:B "},
    };
    for (const auto& c : cases) EXPECT_EQ(summary(parse_answer(c.text)), c.expected) << "answer: " << c.text;
}

// ---- The brute force ------------------------------------------------------------------

// Sets of the names A, B, ... as bit masks; a dependency is a pair of them.
using Set = std::uint32_t;
using Fd = std::pair<Set, Set>;

// True for an empty `part`, whatever `of` is.
bool subset(Set part, Set of) { return (part & ~of) == 0; }

// Sweeps the dependencies until a sweep adds nothing. With B->C listed before A->B and a start of
// A, the first sweep adds B, the second C, and the third finds no change. `before` starts as all
// ones so that the first comparison lets the loop begin.
Set closure_under(const std::vector<Fd>& fds, Set start) {
    Set reached = start;
    for (Set before = ~Set{0}; before != reached;) {
        before = reached;
        for (const Fd& fd : fds) reached |= subset(fd.first, reached) ? fd.second : 0;
    }
    return reached;
}

// Bit n is the letter 'A' + n, so 0b101 gives "A,C". Only the lowest eight bits are written, and
// the empty set gives an empty string.
std::string written(Set set) {
    std::string out;
    for (int n = 0; n < 8; ++n) {
        if ((set >> n) & 1) out += (out.empty() ? "" : ",") + std::string(1, static_cast<char>('A' + n));
    }
    return out;
}

// A small problem held as masks, which the brute force reads directly, while `text` writes the
// same problem for the parser. The blank line in the text divides the schemes from the
// dependencies.
struct Exercise {
    Set relation = 0;
    std::vector<Set> schemes;
    std::vector<Fd> fds;

    std::string text() const {
        std::string out;
        for (Set s : schemes) out += written(s) + "\n";
        out += "\n";
        for (const Fd& fd : fds) out += written(fd.first) + "->" + written(fd.second) + "\n";
        return out;
    }

    bool determines(Set x, Set what) const { return subset(what, closure_under(fds, x)); }
    // A key determines the scheme and stops doing so when any one name is taken off. Single
    // removals are enough, because a closure only grows with its start: if a smaller subset
    // sufficed, so would x less one name. `rest & (~rest + 1)` is the lowest bit left and `rest &=
    // rest - 1` clears it, so for x = 0b110 the sets tried are 0b100 and 0b010.
    bool key_of(Set x, Set scheme) const {
        if (!subset(x, scheme) || !determines(x, scheme)) return false;
        for (Set rest = x; rest != 0; rest &= rest - 1) {
            if (determines(x & ~(rest & (~rest + 1)), scheme)) return false;
        }
        return true;
    }
    // Every subset of `scheme` is a number no larger than it, so counting up to `scheme` meets
    // them all, and key_of turns away the numbers that are not subsets. The result is never empty,
    // since a scheme determines itself and shrinks to some key.
    std::vector<Set> keys_of(Set scheme) const {
        std::vector<Set> keys;
        for (Set x = 0; x <= scheme; ++x) {
            if (key_of(x, scheme)) keys.push_back(x);
        }
        return keys;
    }
};

// By the definitions, over every left side within the scheme.
NormalForm normal_form(const Exercise& e, Set scheme) {
    const std::vector<Set> keys = e.keys_of(scheme);
    Set prime = 0;
    for (Set k : keys) prime |= k;
    // Starts at BCNF and is only ever lowered, so the worst left side decides, in whatever order
    // they come.
    int form = 3;
    for (Set x = 0; x <= scheme; ++x) {
        // The names x determines in the scheme besides its own. When there are none the dependency
        // is trivial, and when x determines the whole scheme it breaks no normal form; both are
        // passed over.
        const Set beyond = closure_under(e.fds, x) & scheme & ~x;
        if (!subset(x, scheme) || beyond == 0 || e.determines(x, scheme)) continue;
        form = std::min(form, 2);
        // If x determines only names that belong to some key, the scheme is still in 3NF.
        const Set non_prime = beyond & ~prime;
        if (non_prime == 0) continue;
        form = std::min(form, 1);
        // A proper part of a key that determines a non-prime name breaks 2NF. In ABC with A->C the
        // key is AB, so x = A brings the form down to 1NF; with A->B and B->C the key is A, B is
        // no part of it, and the form stays 2NF.
        for (Set k : keys) {
            if (subset(x, k) && x != k) form = 0;
        }
    }
    return static_cast<NormalForm>(form);
}

// The textbook chase on symbols: 0 distinguished, r + 1 row r's own.
bool lossless(const Exercise& e, const std::vector<Set>& schemes) {
    // With 0 as the distinguished symbol, std::min picks the winner in each case. For schemes AB
    // and BC the rows start as 0,0,1 and 2,0,0 on A, B, C; B->C then turns the 1 into 0, and row 0
    // is full.
    std::vector<std::vector<int>> t;
    for (std::size_t r = 0; r < schemes.size(); ++r) {
        t.emplace_back(8);
        for (int c = 0; c < 8; ++c) t[r][c] = ((schemes[r] >> c) & 1) ? 0 : static_cast<int>(r) + 1;
    }
    const auto agree = [&](std::size_t r, std::size_t s, Set on) {
        for (int c = 0; c < 8; ++c) {
            if (((on >> c) & 1) && t[r][c] != t[s][c]) return false;
        }
        return true;
    };
    for (bool again = true; again;) {
        again = false;
        for (const Fd& fd : e.fds) {
            // Each pair is met in both orders and each row also with itself. That is harmless, as
            // equal cells are skipped below.
            for (std::size_t r = 0; r < t.size(); ++r) {
                for (std::size_t s = 0; s < t.size(); ++s) {
                    if (!agree(r, s, fd.first)) continue;
                    for (int c = 0; c < 8; ++c) {
                        if (!((fd.second >> c) & 1) || t[r][c] == t[s][c]) continue;
                        const int to = std::min(t[r][c], t[s][c]), from = std::max(t[r][c], t[s][c]);
                        // The losing symbol is renamed in the whole column, so rows equated
                        // earlier stay equal. Each renaming removes one symbol from a column for
                        // good, which is why the outer loop ends.
                        for (auto& row : t) row[c] = row[c] == from ? to : row[c];
                        again = true;
                    }
                }
            }
        }
    }
    return std::any_of(t.begin(), t.end(), [&](const std::vector<int>& row) {
        // Only the relation's columns have to be distinguished; the tableau has eight columns, and
        // those outside the relation never are.
        for (int c = 0; c < 8; ++c) {
            if (((e.relation >> c) & 1) && row[c] != 0) return false;
        }
        return true;
    });
}

bool preserving(const Exercise& e, const std::vector<Set>& schemes) {
    // Collects what the dependencies imply inside each single scheme: for every x within s, the
    // part of its closure that lies in s. The decomposition preserves the dependencies if each
    // original one follows from these alone. With schemes AB and BC and only A->C, no scheme holds
    // both names, so A->C is lost.
    std::vector<Fd> local;
    for (Set s : schemes) {
        for (Set x = 0; x <= s; ++x) {
            if (subset(x, s)) local.push_back({x, closure_under(e.fds, x) & s});
        }
    }
    return std::all_of(e.fds.begin(), e.fds.end(),
                       [&](const Fd& fd) { return subset(fd.second, closure_under(local, fd.first)); });
}

// Splits right sides, drops extraneous left-side names, then redundant dependencies.
std::vector<Fd> minimal_cover(const Exercise& e) {
    std::vector<Fd> cover;
    for (const Fd& fd : e.fds) {
        // One dependency for each name on the right, as a minimal cover has single names there.
        for (Set b = fd.second; b != 0; b &= b - 1) cover.push_back({fd.first, b & (~b + 1)});
    }
    for (Fd& fd : cover) {
        // `n` walks the original left side while `less` is taken from the current one, so each
        // name dropped stays dropped when the next is tried. Testing against the exercise's own
        // dependencies is sound because the cover implies the same ones throughout.
        for (Set n = fd.first; n != 0; n &= n - 1) {
            const Set less = fd.first & ~(n & (~n + 1));
            if (e.determines(less, fd.second)) fd.first = less;
        }
    }
    // Each test uses the cover as already reduced, so of two copies of A->B the first goes and the
    // second stays; judging both against the full list would lose both. After a removal the next
    // dependency has moved to place k, so k stands still.
    for (std::size_t k = 0; k < cover.size();) {
        std::vector<Fd> rest = cover;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
        if (subset(cover[k].second, closure_under(rest, cover[k].first))) {
            cover = rest;
        } else {
            ++k;
        }
    }
    return cover;
}

// The verdict each claimed dependency earns among `claims`, by the definitions.
AnswerVerdict claim_verdict(const Exercise& e, const std::vector<Fd>& claims, std::size_t k) {
    // Whether the dependency holds is asked of the exercise, but extraneous names and redundancy
    // are judged among the claims alone. If the exercise has only A->C, a lone claim AB->C is
    // therefore right as a line, and the missing A->C shows in the section's summary. A dependency
    // claimed twice is wrong both times, since each copy follows from the other.
    const Fd& fd = claims[k];
    if (!e.determines(fd.first, fd.second) || std::popcount(fd.second) != 1) return AnswerVerdict::wrong;
    for (Set n = fd.first; n != 0; n &= n - 1) {
        if (subset(fd.second, closure_under(claims, fd.first & ~(n & (~n + 1))))) return AnswerVerdict::wrong;
    }
    std::vector<Fd> rest = claims;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
    return subset(fd.second, closure_under(rest, fd.first)) ? AnswerVerdict::wrong : AnswerVerdict::right;
}

// ---- The verdicts ---------------------------------------------------------------------

Set pick(std::mt19937& rng, Set within, int most) {
    Set out = 0;
    // The draws may repeat a name, so the result has between one and `most` names. `within` must
    // not be empty, or the remainder by its bit count divides by zero.
    const int count = 1 + static_cast<int>(rng() % static_cast<unsigned>(most));
    for (int k = 0; k < count; ++k) {
        Set bits = within;
        // Clears `skip` low bits and then takes the lowest one left: from 0b1011 with skip 2 comes
        // 0b1000.
        for (unsigned skip = rng() % static_cast<unsigned>(std::popcount(within)); skip != 0; --skip) bits &= bits - 1;
        out |= bits & (~bits + 1);
    }
    return out;
}

Exercise random_exercise(std::mt19937& rng) {
    Exercise e;
    // Two to five names, the masks 0b11 to 0b11111, which keeps the loops over all subsets short.
    const Set all = (Set{1} << (2 + rng() % 4)) - 1;
    for (unsigned k = 0, schemes = 1 + rng() % 3; k < schemes; ++k) e.schemes.push_back(pick(rng, all, 3));
    // The relation is the union of the schemes and must be complete before the dependencies draw
    // their names from it. So no random exercise has a name that only dependencies use; the last
    // test covers those.
    for (Set s : e.schemes) e.relation |= s;
    for (unsigned k = 0, fds = rng() % 5; k < fds; ++k)
        e.fds.push_back({pick(rng, e.relation, 2), pick(rng, e.relation, 2)});
    return e;
}

// Splits the checker's findings by whether they carry an item: those that do belong to a line of
// the answer, the others sum up a section. Both lists keep the order of the findings, which the
// tests compare position by position.
struct Checked {
    AnswerCheck check;
    // Verdicts of the findings of `section`: those of its lines, then its summaries.
    std::vector<AnswerVerdict> items(AnswerSection section) const { return of(section, true); }
    std::vector<AnswerVerdict> summaries(AnswerSection section) const { return of(section, false); }
    std::vector<AnswerVerdict> of(AnswerSection section, bool lines) const {
        std::vector<AnswerVerdict> out;
        for (const AnswerFinding& f : check.findings) {
            if (f.section == section && f.item.has_value() == lines) out.push_back(f.verdict);
        }
        return out;
    }
};

// The masks reach the checker only as text, so the problem and the answer pass through their
// parsers on the way, and a mistake in reading shows up as a differing verdict.
Checked check(const Exercise& e, const std::string& answer) {
    const Problem problem = parse_problem(e.text());
    const AllNames names = all_names(problem);
    const DesignReview review = review_design(names);
    return {check_answer(problem, names, review, parse_answer(answer))};
}

// With no sets this is the heading alone. An empty set would become a blank line, so callers must
// not pass one where each set should count as an item.
std::string lines(const char* heading, const std::vector<Set>& sets) {
    std::string out = heading;
    for (Set s : sets) out += "\n" + written(s);
    return out + "\n";
}

std::string lines(const std::vector<Fd>& fds) {
    std::string out = "cover:";
    for (const Fd& fd : fds) out += "\n" + written(fd.first) + "->" + written(fd.second);
    return out + "\n";
}

// One name of `set` taken off, or one of `from` outside it put on.
Set without_one(std::mt19937& rng, Set set) { return set & ~pick(rng, set, 1); }
// When `set` already is all of `from`, nothing is left to add, and `pick` must not be called with
// an empty mask. Otherwise `from` has to hold a name that `set` lacks.
Set with_one(std::mt19937& rng, Set set, Set from) { return from == set ? set : set | pick(rng, from & ~set, 1); }

// Right answers built from the brute force, the same made wrong by one change, and
// random ones: each line's verdict is the brute force's.
TEST(AnswerCheck, KeysAgreeWithBruteForce) {
    // The fixed seed gives the same exercises on every run, so a failing round can be repeated.
    std::mt19937 rng(5);
    for (int round = 0; round < 600; ++round) {
        const Exercise e = random_exercise(rng);
        const std::vector<Set> keys = e.keys_of(e.relation);
        // The second answer leaves out the first key. There is at least one, so begin() + 1 is
        // valid, and with a single key the answer is a bare heading: no lines to judge, but a
        // wrong summary.
        std::vector<std::vector<Set>> answers = {keys, {keys.begin() + 1, keys.end()}};
        std::vector<Set> changed = keys, random;
        for (Set& key : changed)
            key = rng() % 2 && std::popcount(key) > 1 ? without_one(rng, key) : with_one(rng, key, e.relation);
        answers.push_back(changed);
        for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k) random.push_back(pick(rng, e.relation, 4));
        answers.push_back(random);
        for (const std::vector<Set>& claimed : answers) {
            // An empty key would be written as a blank line, not as an item, and the verdicts
            // would no longer line up with the claims.
            if (std::count(claimed.begin(), claimed.end(), Set{0}) != 0) continue;
            const std::string answer = lines("keys:", claimed);
            SCOPED_TRACE(e.text() + "answer:\n" + answer);
            const Checked checked = check(e, answer);
            std::vector<AnswerVerdict> expected;
            for (Set x : claimed)
                expected.push_back(e.key_of(x, e.relation) ? AnswerVerdict::right : AnswerVerdict::wrong);
            EXPECT_EQ(checked.items(AnswerSection::keys), expected);
            // The summary asks only whether every key was listed. If A is the only key, the lines
            // A and A,B are right and wrong, and the summary is still right.
            const bool all = std::all_of(keys.begin(), keys.end(), [&](Set k) {
                return std::find(claimed.begin(), claimed.end(), k) != claimed.end();
            });
            EXPECT_EQ(checked.summaries(AnswerSection::keys),
                      std::vector<AnswerVerdict>{all ? AnswerVerdict::right : AnswerVerdict::wrong});
        }
    }
}

TEST(AnswerCheck, CoverAgreesWithBruteForce) {
    std::mt19937 rng(11);
    for (int round = 0; round < 600; ++round) {
        const Exercise e = random_exercise(rng);
        const std::vector<Fd> cover = minimal_cover(e);
        // Unlike the keys, a cover can be empty, when there are no dependencies or only trivial
        // ones, and then there is no first element to step over.
        std::vector<std::vector<Fd>> answers = {cover, {cover.begin() + (cover.empty() ? 0 : 1), cover.end()}};
        std::vector<Fd> widened = cover, random;
        // The left side never contains the right name, as such a dependency would have been
        // dropped as redundant. So the names offered always include the whole left side, which
        // `with_one` relies on; if they are exactly the left side, it stays as it is.
        if (!widened.empty()) widened[0].first = with_one(rng, widened[0].first, e.relation & ~widened[0].second);
        answers.push_back(widened);
        for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k)
            random.push_back({pick(rng, e.relation, 2), pick(rng, e.relation, 2)});
        answers.push_back(random);
        for (const std::vector<Fd>& claimed : answers) {
            const std::string answer = lines(claimed);
            SCOPED_TRACE(e.text() + "answer:\n" + answer);
            const Checked checked = check(e, answer);
            std::vector<AnswerVerdict> expected;
            for (std::size_t k = 0; k < claimed.size(); ++k) expected.push_back(claim_verdict(e, claimed, k));
            EXPECT_EQ(checked.items(AnswerSection::cover), expected);
            // One wrong summary is expected for each dependency of the exercise that the claims do
            // not imply, in the exercise's order, and a single right one when they imply all.
            std::vector<AnswerVerdict> summary;
            for (const Fd& fd : e.fds) {
                if (!subset(fd.second, closure_under(claimed, fd.first))) summary.push_back(AnswerVerdict::wrong);
            }
            if (summary.empty()) summary.push_back(AnswerVerdict::right);
            EXPECT_EQ(checked.summaries(AnswerSection::cover), summary);
        }
        // With an empty cover the shortened answer is the same as the full one, so it could not be
        // expected to contain anything wrong.
        if (cover.empty()) continue;
        // The brute force's own cover is right throughout; without a dependency it is not.
        EXPECT_EQ(check(e, lines(cover)).check.count(AnswerVerdict::wrong), 0U) << e.text();
        // No dependency of the cover follows from the others, so leaving out the first always
        // loses something.
        EXPECT_NE(check(e, lines(answers[1])).check.count(AnswerVerdict::wrong), 0U) << e.text();
    }
}

TEST(AnswerCheck, NormalFormsAgreeWithBruteForce) {
    static const char* const form[] = {"1NF", "2NF", "3NF", "BCNF"};
    std::mt19937 rng(23);
    for (int round = 0; round < 400; ++round) {
        const Exercise e = random_exercise(rng);
        const Set scheme = pick(rng, e.relation, 4);
        std::string answer;
        std::vector<AnswerVerdict> expected;
        // Claims all four forms for the relation, by the heading without names, and for one
        // scheme. Of the eight lines, exactly one for each of the two is right.
        for (int f = 0; f < 4; ++f) {
            answer +=
                std::string("normal form: ") + form[f] + "\nnormal form of " + written(scheme) + ": " + form[f] + "\n";
            // The relation comes before the scheme, as in the text just added, so the expected
            // verdicts follow the order of the lines.
            for (Set s : {e.relation, scheme}) {
                expected.push_back(normal_form(e, s) == static_cast<NormalForm>(f) ? AnswerVerdict::right
                                                                                   : AnswerVerdict::wrong);
            }
        }
        SCOPED_TRACE(e.text() + "answer:\n" + answer);
        EXPECT_EQ(check(e, answer).items(AnswerSection::normal_form), expected);
    }
}

TEST(AnswerCheck, DecompositionsAgreeWithBruteForce) {
    std::mt19937 rng(31);
    for (int round = 0; round < 600; ++round) {
        const Exercise e = random_exercise(rng);
        std::vector<Set> schemes;
        for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k) schemes.push_back(pick(rng, e.relation, 3));
        Set listed = 0;
        for (Set s : schemes) listed |= s;
        // Mostly one that covers the relation, so that the chase decides.
        if (rng() % 4 != 0) schemes.back() |= e.relation & ~listed, listed = e.relation;
        const std::string answer = lines("decomposition:", schemes);
        SCOPED_TRACE(e.text() + "answer:\n" + answer);
        const Checked checked = check(e, answer);
        // A decomposition must list every name of the relation and be lossless; losing
        // dependencies does not make it wrong but is reported apart, in `lost`.
        const bool right = listed == e.relation && lossless(e, schemes);
        EXPECT_EQ(checked.items(AnswerSection::decomposition),
                  std::vector<AnswerVerdict>{right ? AnswerVerdict::right : AnswerVerdict::wrong});
        // `at` throws if there is no finding, where an index would read past the end.
        const AnswerFinding& f = checked.check.findings.at(0);
        if (listed != e.relation) {
            EXPECT_EQ(f.reason, AnswerReason::other_names);
            continue;
        }
        // The assertion ends the test here rather than let the next line read an empty optional.
        // The size check below guards the indexing of `forms` in the same way.
        ASSERT_TRUE(f.lost.has_value());
        EXPECT_EQ(f.lost->empty(), preserving(e, schemes));
        ASSERT_EQ(f.forms.size(), schemes.size());
        for (std::size_t k = 0; k < schemes.size(); ++k) EXPECT_EQ(f.forms[k].normal_form, normal_form(e, schemes[k]));
    }
}

// Names the problem lacks, and names only its dependencies use: each line says which.
TEST(AnswerCheck, NamesOutsideTheProblemOrItsSchemes) {
    // The schemes make the relation A,B,C. X appears only in dependencies and Q nowhere, which
    // separates outside_relation from unknown_names. A determines C by way of X, so A is a key of
    // A,C, while C determines nothing, and that scheme is in BCNF. X determines C but not A.
    const Problem problem = parse_problem("A,B\nB,C\n\nA->X\nX->C\nB->A\n");
    const AllNames names = all_names(problem);
    const DesignReview review = review_design(names);
    const struct {
        const char* answer;
        AnswerReason reason;
        AnswerVerdict verdict;
    } cases[] = {
        {"keys: Q", AnswerReason::unknown_names, AnswerVerdict::wrong},
        {"keys: B,X", AnswerReason::outside_relation, AnswerVerdict::wrong},
        {"normal form of A,X: BCNF", AnswerReason::outside_relation, AnswerVerdict::wrong},
        {"normal form of A , C: BCNF", AnswerReason::normal_form, AnswerVerdict::right},
        {"decomposition:\nA,B\nB,X", AnswerReason::other_names, AnswerVerdict::wrong},
        {"decomposition:\nA,B", AnswerReason::other_names, AnswerVerdict::wrong},
        {"decomposition:\nA,B\nB,Q", AnswerReason::unknown_names, AnswerVerdict::wrong},
        {"cover:\nA->Q", AnswerReason::unknown_names, AnswerVerdict::wrong},
        // Through X, which no scheme lists, A determines C.
        {"cover:\nA->C", AnswerReason::in_cover, AnswerVerdict::right},
        {"cover:\nX->A", AnswerReason::not_implied, AnswerVerdict::wrong},
    };
    for (const auto& c : cases) {
        const AnswerCheck check = check_answer(problem, names, review, parse_answer(c.answer));
        // Only the first finding is compared, so it has to exist before it is indexed; what the
        // checker adds after it does not matter to these cases.
        ASSERT_FALSE(check.findings.empty()) << c.answer;
        EXPECT_EQ(check.findings[0].reason, c.reason) << c.answer;
        EXPECT_EQ(check.findings[0].verdict, c.verdict) << c.answer;
    }
}

}  // namespace
}  // namespace lossless
