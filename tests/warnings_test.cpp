/*
 * Checks which warnings come back when a problem text goes through parse_problem and then
 * find_warnings. One table pins the exact list for texts with a single slip in them; the other
 * tests demand no warnings for stored files, for seeded random problems and for a huge run of
 * trailing carriage returns. Results are compared as rendered text rather than as structs, so a
 * failure prints both lists in readable form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "problem/problem.h"
#include "problem/warnings.h"

namespace lossless {
namespace {

using Kind = Warning::Kind;

// Binary mode hands the file's line endings to the parser unchanged. A file that cannot be opened
// reads as an empty string, which the table below expects to give empty_file, so a missing input
// fails a "none" check instead of passing it.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Renders the line, kind and names of each warning in order, so a comparison covers those three
// and the order. Brackets keep an empty name visible: {""} prints " []" while {} prints nothing.
std::string listed(const std::vector<Warning>& warnings) {
    std::string out;
    for (const Warning& w : warnings) {
        out += "\n  line " + std::to_string(w.line) + " " + kind_name(w.kind);
        for (const std::string& name : w.names) out += " [" + name + "]";
    }
    // The leading space is part of the value; the tests below compare against " none" literally.
    return out.empty() ? " none" : out;
}

// A literal's bytes, NULs included.
template <std::size_t size>
std::string bytes(const char (&text)[size]) {
    // Passing the length keeps embedded NULs, where construction from a plain pointer would stop
    // at the first one. The minus one drops only the terminator the compiler adds: "A\0" has size
    // 3 and gives 2 bytes.
    return std::string(text, size - 1);
}

// One warning as the table writes it, with a single line number counted from 1. Where names holds
// two entries, the text as found comes first and the name it is set against second, as in "B;" and
// "B".
struct Expected {
    Kind kind;
    std::size_t line;
    std::vector<std::string> names;
};

// Each mistake a learner makes, as a file that meant A,B / B,C with B->C (or the like):
// the warnings it gets, all of them, in order.
TEST(Warnings, NameEachLikelyMistakeWithItsLine) {
    const struct {
        std::string text;
        std::vector<Expected> expected;
    } cases[] = {
        {"A,B\nB,C\nB->C\n", {{Kind::arrow_in_scheme, 3, {"B->C"}}}},
        {"A,B\nB,C\nB->C\nC->B\n", {{Kind::arrow_in_scheme, 3, {"B->C"}}}},
        {"Schemes:\nA,B\nB,C\n\nB->C\n", {{Kind::heading, 1, {"Schemes:"}}}},
        {"A,B\nB,C\n\nDependencies:\nB->C\n", {{Kind::heading, 4, {"Dependencies:"}}}},
        {"# my homework\nA,B\nB,C\n\nB->C\n", {{Kind::comment, 1, {"# my homework"}}}},
        {"A,B\nB,C\n\n// lossless?\nB->C\n", {{Kind::comment, 4, {"// lossless?"}}}},
        {"R = A,B,C,D\nA,B\nB,C,D\n\nB->C,D\n", {{Kind::relation_header, 1, {"R = A,B,C,D"}}}},
        {"A,B,C,D\nA,B\nC,D\n\nA->B\n", {{Kind::whole_relation, 1, {}}}},
        {"A,B;\nB,C\n\nB->C\n", {{Kind::trailing_punctuation, 1, {"B;", "B"}}}},
        {"A,B.\nB,C\n\nB->C\n", {{Kind::trailing_punctuation, 1, {"B.", "B"}}}},
        {"A,B\nB,C\n\nB->C;\n", {{Kind::trailing_punctuation, 4, {"C;", "C"}}, {Kind::unknown_name, 4, {"C;"}}}},
        {"A B\nB,C\n\nB->C\n", {{Kind::separator, 1, {"A B", "A,B"}}}},
        {"AB\nB,C\n\nB->C\n", {{Kind::separator, 1, {"AB", "A,B"}}}},
        {"A;B\nB,C\n\nB->C\n", {{Kind::separator, 1, {"A;B", "A,B"}}}},
        {"A/B\nB,C\n\nB->C\n", {{Kind::separator, 1, {"A/B", "A,B"}}}},
        {"A B\nB C\n\nB->C\n",
         {{Kind::separator, 1, {"A B", "A,B"}},
          {Kind::separator, 2, {"B C", "B,C"}},
          {Kind::unknown_name, 4, {"B"}},
          {Kind::unknown_name, 4, {"C"}}}},
        {"A,B\nB,C\n\nB->C,AC\n", {{Kind::unknown_name, 4, {"AC"}}, {Kind::separator, 4, {"AC", "A,C"}}}},
        {"Student,Course\nCourses,Title\n\nCourse->Title\n", {{Kind::typo, 2, {"Courses", "Course"}}}},
        {"Student,Course\nCuorse,Title\n\nCourse->Title\n", {{Kind::typo, 2, {"Cuorse", "Course"}}}},
        {"Student,Course\nCourse,Titel\n\nStudent->Course\nCourse->Title\n",
         {{Kind::typo, 2, {"Titel", "Title"}}, {Kind::unknown_name, 5, {"Title"}}}},
        {"A,B\nB,C\n\xC2\xA0\nB->C\n", {{Kind::invisible_blank_line, 3, {"\xC2\xA0"}}}},
        {"A,B\nB,C\n \xE2\x80\x8B \nB->C\n", {{Kind::invisible_blank_line, 3, {"\xE2\x80\x8B"}}}},
        {"A,B\nB,C\n\n->C\n", {{Kind::empty_left_side, 4, {}}, {Kind::unknown_name, 4, {""}}}},
        {"A,B\nB,C\n\nB->\n", {{Kind::empty_right_side, 4, {}}, {Kind::unknown_name, 4, {""}}}},
        {"A,B\nB,C\n\nB,,A->C\n", {{Kind::unknown_name, 4, {""}}, {Kind::empty_name, 4, {}}}},
        {"A,B\xC2\xAD\nB,C\n\nB->C\n",
         {{Kind::unusual_space, 1, {"B\xC2\xAD"}}, {Kind::similar_names, 2, {"B\xC2\xAD", "B"}}}},
        {"", {{Kind::empty_file, 1, {}}}},
        {" \n\t\n", {{Kind::empty_file, 1, {}}}},
        {bytes("\xFF\xFE"
               "A\0,\0B\0\n\0"),
         {{Kind::utf16, 1, {}}}},
        {bytes("A\0,\0B\0\r\0\n\0B\0,\0C\0\r\0\n\0\r\0\n\0B\0-\0>\0C\0"), {{Kind::utf16, 1, {}}}},
        {bytes("\0A\0,\0B\0\n\0B\0,\0C"), {{Kind::utf16, 1, {}}}},
        // What the cause explains is not warned about again: the carriage returns make
        // one line, so its arrow is no missing blank line.
        {"A,B\rB,C\r\rB->C\r", {{Kind::carriage_returns, 1, {}}}},
        {"A,B\nB,C\n\xC2\xA0\nB->C\nX\n", {{Kind::invisible_blank_line, 3, {"\xC2\xA0"}}}},
        {"Schemes:\nA,B\n\nDependencies:\nA->B\n",
         {{Kind::heading, 1, {"Schemes:"}}, {Kind::heading, 4, {"Dependencies:"}}}},
    };
    for (const auto& c : cases) {
        const std::vector<Warning> found = find_warnings(parse_problem(c.text));
        std::vector<Warning> expected;
        // Warning takes two line numbers, and both are filled from the one in the table.
        for (const Expected& e : c.expected) expected.push_back({e.kind, e.line, e.line, e.names});
        // EXPECT rather than ASSERT, so one failing case does not hide the rest of the table.
        EXPECT_EQ(listed(found), listed(expected)) << "input: '" << c.text << "'";
    }
}

// Problems written as intended: the shipped examples, the clean account goldens, the
// shapes of the benchmark and thousands of random ones in the styles people write.
TEST(Warnings, NoneOnCleanProblems) {
    std::vector<std::filesystem::path> files;
    // Takes each entry directly inside the folder, without descending, so a newly added example is
    // covered with no change here.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(LOSSLESS_TEST_DATA) + "/../examples")) {
        files.push_back(entry.path());
    }
    for (const char* name : {"agree", "differ", "large", "design", "layout", "ullman"}) {
        files.push_back(std::string(LOSSLESS_TEST_DATA) + "/explain/" + name + ".txt");
    }
    // The six named files are always in the list, so more than 8 means at least three examples
    // were found. Without this, an empty examples folder would go unnoticed.
    ASSERT_GT(files.size(), 8u);
    for (const auto& path : files) {
        EXPECT_EQ(listed(find_warnings(parse_problem(read_file(path)))), " none") << path;
    }
}

// Random clean problems: names in one of the usual styles, each scheme with names of
// its own that no other scheme covers whole, dependencies over the schemes' names.
std::string clean_problem(std::mt19937& rng, const std::vector<std::string>& pool) {
    // Gives 0 to n - 1; n must not be zero.
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const char* const commas[] = {",", ", ", " , "};
    const char* const arrows[] = {"->", " -> "};
    const char* const ends[] = {"\n", "\r\n"};
    const std::string comma = commas[below(3)];
    const std::string end = ends[below(2)];
    // Gives 3 up to the smaller of 12 and the pool size: a pool of 6 yields 3 + below(4), so 3 to
    // 6. The pool must hold at least three names, or below would get zero or a wrapped-around
    // size.
    const std::size_t names = 3 + below(std::min<std::size_t>(pool.size() - 2, 10));
    std::vector<std::string> used(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(names));
    std::shuffle(used.begin(), used.end(), rng);
    // Draws 1 to most names with repeats allowed, then removes duplicates, so the result is never
    // empty but may be shorter than drawn.
    const auto some = [&](std::size_t most) {
        std::vector<std::string> out;
        const std::size_t count = 1 + below(most);
        for (std::size_t k = 0; k < count; ++k) out.push_back(used[below(used.size())]);
        // unique drops only adjacent equals, hence the sort: B, A, B becomes A, B.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        std::string text;
        for (const std::string& n : out) text += (text.empty() ? "" : comma) + n;
        return text;
    };
    // Schemes overlap on one name in a chain, so none holds all of the others.
    std::string text;
    const std::size_t schemes = 2 + below(4);
    // At least 1, since five schemes over three names would otherwise divide to 0 and never
    // advance.
    const std::size_t step = std::max<std::size_t>(1, names / schemes);
    for (std::size_t k = 0; k < schemes; ++k) {
        // Each scheme starts on the previous one's last name. With 7 names and 3 schemes the step
        // is 2, giving positions 0-2, 2-4 and 4-6. The cap at names - 2 leaves room for two names
        // even when schemes outnumber names, in which case the last ones repeat.
        const std::size_t from = std::min(k * step, names - 2);
        const std::size_t to = k + 1 == schemes ? names : std::min(names, from + step + 1);
        std::string line;
        for (std::size_t n = from; n < std::max(to, from + 2); ++n) line += (line.empty() ? "" : comma) + used[n];
        text += line + end;
    }
    // The blank line ends the schemes; without it the first dependency would read as an arrow
    // among them.
    text += end;
    // Zero is possible, so some texts end right after the blank line.
    const std::size_t dependencies = below(6);
    for (std::size_t k = 0; k < dependencies; ++k) text += some(2) + arrows[below(2)] + some(3) + end;
    return text;
}

TEST(Warnings, NoneOnRandomCleanProblems) {
    // Names that come close to triggering a warning without deserving one: inner spaces and
    // hyphens against separator, and pairs such as a1 and a11 or attr000001 and attr000002, one
    // character apart, against typo.
    const std::vector<std::vector<std::string>> styles = {
        {"A", "B", "C", "D", "E", "F", "G", "H"},
        {"Student", "Course", "Title", "Teacher", "Room", "Name", "Email", "Grade", "Date", "Dept", "Salary", "Manager",
         "City", "Zip", "Phone", "Street"},
        {"student_id", "course_id", "room no", "first name", "last name", "Zip Code", "E-mail", "N\xC3\xA9v",
         "Tan\xC3\xA1r", "Terem", "date of birth"},
        {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12"},
        {"attr000001", "attr000002", "attr000003", "attr000004", "attr000005", "attr000006"},
    };
    // A fixed seed makes runs of the same build repeat the same texts.
    std::mt19937 rng(19);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = clean_problem(rng, styles[static_cast<std::size_t>(round) % styles.size()]);
        // ASSERT stops at the first bad text, so one fault does not print thousands of failures;
        // the message carries the whole input to reproduce it.
        ASSERT_EQ(listed(find_warnings(parse_problem(text))), " none") << "input: '" << text << "'";
    }
}

// A scheme line followed by a long run of carriage returns: trimming removes them, and
// the finder reads each line once (it once searched the line again per return).
TEST(Warnings, ReadEachLineOnce) {
    // No time is measured here; repeated searching would show up as a very slow run.
    const std::string text = "A,B" + std::string(2'000'000, '\r') + "\nB,C\n\nB->C" + std::string(2'000'000, '\r');
    EXPECT_EQ(listed(find_warnings(parse_problem(text))), " none");
    // The C after the returns puts them inside the line, where trimming cannot reach, so they must
    // be reported, once for the line and not once per return.
    const std::string inner = "A,B" + std::string(2'000'000, '\r') + "C\nB,C\n\nB->C\n";
    EXPECT_EQ(listed(find_warnings(parse_problem(inner))), listed({{Kind::carriage_returns, 1, 1, {}}}));
}

}  // namespace
}  // namespace lossless
