#include <gtest/gtest.h>

#include <sstream>

#include "problem.h"

namespace lossless {
namespace {

TEST(Trim, RemovesExactlyTheSixWhitespaceBytesAtBothEnds) {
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
        {"\x1c" "a" "\x1f", "\x1c" "a" "\x1f"},
        {"\xa0" "a" "\x85", "\xa0" "a" "\x85"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        std::string& result = trim(text);
        EXPECT_EQ(result, c.expected) << "input: '" << c.text << "'";
        EXPECT_EQ(&result, &text) << "trim must work in place";
    }
}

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
        EXPECT_EQ(split(c.text, c.delimiter), c.expected)
            << "input: '" << c.text << "' by '" << c.delimiter << "'";
    }
}

struct ReadCase {
    std::string text;
    Schemes schemes;
    Universe universe;
    Dependencies dependencies;
};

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
    }
}

}  // namespace
}  // namespace lossless
