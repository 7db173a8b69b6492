/*
 * Checks how problem text becomes schemes, a sorted universe and dependencies. Two readers run on
 * the same text: a stream reader, which must take the schemes before the dependencies from one
 * stream, and parse_problem, which takes the whole text at once and holds names as ids. The parsed
 * problem is turned back into strings so the results can be compared, first on fixed cases with
 * written answers, then on random texts where the stream reader supplies the answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <sstream>
#include <streambuf>

#include "problem/names.h"
#include "problem/problem.h"
#include "tests/reference/reader.h"

namespace lossless {
namespace {

TEST(Trim, RemovesExactlyTheSixWhitespaceBytesAtBothEnds) {
    // The inputs with NUL pass their length, since a string built from a plain literal would stop
    // at the first NUL. The literals around "a" are split because a hex escape takes in every hex
    // digit after it, and a is one.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  A B  ", "A B"},
        {"\r\nname\t\v\f", "name"},
        {"a \t b", "a \t b"},
        // Neither NUL, 0x1C-0x1F, 0x85 nor 0xA0 is whitespace.
        {std::string("\0x\0", 3), std::string("\0x\0", 3)},
        {"\x1c"
         "a"
         "\x1f",
         "\x1c"
         "a"
         "\x1f"},
        {"\xa0"
         "a"
         "\x85",
         "\xa0"
         "a"
         "\x85"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        std::string& result = trim(text);
        EXPECT_EQ(result, c.expected) << "input: '" << c.text << "'";
        EXPECT_EQ(&result, &text) << "trim must work in place";
    }
}

// split trims the rest only after it found a delimiter, so " A " comes back whole while " A , B "
// loses its spaces. In "A-->B" the arrow is first found at index 2, which leaves "A-" as the first
// piece.
TEST(Split, KeepsEmptyPiecesAndTrimsOnlyAfterADelimiter) {
    const struct {
        std::string text;
        std::string delimiter;
        AttributeList expected;
    } cases[] = {
        {"A, B ,C", ",", {"A", "B", "C"}},
        {"A,,B", ",", {"A", "", "B"}},
        {"A,", ",", {"A", ""}},
        {",", ",", {"", ""}},
        {"", ",", {""}},
        {" A ", ",", {" A "}},  // no delimiter: the text comes back unchanged
        {" A , B ", ",", {"A", "B"}},
        {"A,B->C", "->", {"A,B", "C"}},
        {"A->B->C", "->", {"A", "B", "C"}},
        {"->B", "->", {"", "B"}},
        {"A->", "->", {"A", ""}},
        {"A-->B", "->", {"A-", "B"}},
        {"A- >B", "->", {"A- >B"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.text, c.delimiter), c.expected) << "input: '" << c.text << "' by '" << c.delimiter << "'";
    }
}

struct ReadCase {
    std::string text;
    Schemes schemes;
    Universe universe;
    Dependencies dependencies;
};

// A line with several arrows keeps its first and last piece, so "A->B->C" reads as A to C, and a
// line with no arrow has one piece that serves as both sides. Repeated names stay in the scheme
// but appear once in the universe, which is sorted by byte value.
TEST(Reader, ReadsBothSectionsAsWritten) {
    const ReadCase cases[] = {
        {"", {}, {}, {}},
        {"A,B\nB,C\n\nB->C\n", {{"A", "B"}, {"B", "C"}}, {"A", "B", "C"}, {{{"B"}, {"C"}}}},
        {"A, B ,C\n", {{"A", "B", "C"}}, {"A", "B", "C"}, {}},
        {"A,,B\n", {{"A", "", "B"}}, {"", "A", "B"}, {}},
        {"b,a\na,c\n", {{"b", "a"}, {"a", "c"}}, {"a", "b", "c"}, {}},
        {"a,A\n", {{"a", "A"}}, {"A", "a"}, {}},
        {"A,B,A\n", {{"A", "B", "A"}}, {"A", "B"}, {}},
        {"ab,a,\xe9,B\n", {{"ab", "a", "\xe9", "B"}}, {"B", "a", "ab", "\xe9"}, {}},
        // Whitespace-only lines end a section; a first blank line leaves no schemes.
        {"A\n \t \nB->C\n", {{"A"}}, {"A"}, {{{"B"}, {"C"}}}},
        {"\nA->B\n", {}, {}, {{{"A"}, {"B"}}}},
        {"A,B\nB,C", {{"A", "B"}, {"B", "C"}}, {"A", "B", "C"}, {}},
        // Dependency shapes.
        {"A\n\nA,B->C\nA -> B\n->B\nA\nA->B->C\n",
         {{"A"}},
         {"A"},
         {{{"A", "B"}, {"C"}}, {{"A"}, {"B"}}, {{""}, {"B"}}, {{"A"}, {"A"}}, {{"A"}, {"C"}}}},
        // What follows the dependency section is never read.
        {"A\n\nA->B\n\nC->D\n", {{"A"}}, {"A"}, {{{"A"}, {"B"}}}},
        // CR LF reads like LF; CR alone does not end a line.
        {"A,B\r\nB,C\r\n\r\nB->C\r\n", {{"A", "B"}, {"B", "C"}}, {"A", "B", "C"}, {{{"B"}, {"C"}}}},
        {"A,B\rB,C\r\rB->C\r", {{"A", "B\rB", "C\r\rB->C"}}, {"A", "B\rB", "C\r\rB->C"}, {}},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        const SchemeSection section = read_schemes(in);
        const Dependencies dependencies = read_dependencies(in);
        EXPECT_EQ(section.schemes, c.schemes) << "input: '" << c.text << "'";
        EXPECT_EQ(section.universe, c.universe) << "input: '" << c.text << "'";
        EXPECT_EQ(dependencies, c.dependencies) << "input: '" << c.text << "'";
        // The one-buffer parser reads the same.
        const Problem problem = parse_problem(c.text);
        const SchemeSection parsed = scheme_section(problem);
        EXPECT_EQ(parsed.schemes, c.schemes) << "parsed: '" << c.text << "'";
        EXPECT_EQ(parsed.universe, c.universe) << "parsed: '" << c.text << "'";
        EXPECT_EQ(dependency_list(problem), c.dependencies) << "parsed: '" << c.text << "'";
    }
}

// Texts built from the bytes that matter to the reader: separators, arrows, the six
// whitespace bytes, line ends, and a few names (a prefix of another among them).
std::string random_text(std::mt19937& rng) {
    // Listing "," twice and "\n" three times among the twenty pieces makes them likelier to be
    // drawn. "-" and ">" also come apart, so an arrow can form from two pieces or be broken by a
    // space.
    static const char* const pieces[] = {"A",  "B",  "AB", "\xe9", ",",  ",",  "->", "-",    ">",   " ",
                                         "\t", "\v", "\f", "\r",   "\n", "\n", "\n", "\r\n", "x y", ""};
    std::string text;
    const std::size_t length = rng() % 40;
    for (std::size_t k = 0; k < length; ++k) text += pieces[rng() % std::size(pieces)];
    return text;
}

TEST(Reader, OneBufferParserReadsLikeTheStreamReader) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_text(rng);
        std::istringstream in(text);
        const SchemeSection section = read_schemes(in);
        const Dependencies dependencies = read_dependencies(in);
        const Problem problem = parse_problem(text);
        const SchemeSection parsed = scheme_section(problem);
        ASSERT_EQ(parsed.schemes, section.schemes) << "input: '" << text << "'";
        ASSERT_EQ(parsed.universe, section.universe) << "input: '" << text << "'";
        ASSERT_EQ(dependency_list(problem), dependencies) << "input: '" << text << "'";
        // Each distinct name has one id, and only scheme names have columns.
        for (NameId a = 0; a < problem.names.size(); ++a) {
            for (NameId b = a + 1; b < problem.names.size(); ++b) ASSERT_NE(problem.name(a), problem.name(b));
        }
        for (NameId id = 0; id < problem.names.size(); ++id) {
            // binary_search needs a sorted range, which read_schemes leaves by sorting the
            // universe at its end. A name used only in a dependency is not found and must have no
            // column.
            const bool listed =
                std::binary_search(section.universe.begin(), section.universe.end(), std::string(problem.name(id)));
            ASSERT_EQ(problem.column[id] != Problem::no_column, listed) << "input: '" << text << "'";
        }
    }
}

TEST(Reader, FindsTheNonBlankLinesAfterTheDependencies) {
    const struct {
        const char* text;
        std::size_t first;
        std::size_t last;
    } cases[] = {
        {"A\n\nA->B\n", 0, 0},
        {"A\n\nA->B\n\n \n\t\n", 0, 0},
        {"A\n\nA->B\n\nC->D\n\nE\n \n", 5, 7},
        {"\n\nX", 3, 3},
    };
    for (const auto& c : cases) {
        const Problem problem = parse_problem(c.text);
        EXPECT_EQ(problem.ignored.first, c.first) << c.text;
        EXPECT_EQ(problem.ignored.last, c.last) << c.text;
    }
}

// getline swallows a failed allocation unless the stream passes it on; the reader must
// not take it for the end of a section.
TEST(Reader, AFailedReadIsNotTheEndOfTheSection) {
    // The buffer holds no characters, so the first read has to call underflow, which throws.
    struct FailingBuffer : std::streambuf {
        int_type underflow() override { throw std::bad_alloc(); }
    } buffer;
    std::istream in(&buffer);
    EXPECT_THROW(read_schemes(in), std::bad_alloc);
    // The failed read leaves badbit set on the first stream, so the second reader gets a fresh one
    // over the same buffer.
    std::istream again(&buffer);
    EXPECT_THROW(read_dependencies(again), std::bad_alloc);
}

}  // namespace
}  // namespace lossless
