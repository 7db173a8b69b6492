// The problem as one value: the text it was read from, each distinct name once, and the
// schemes and dependencies as lists of name ids. Parsed in one pass over one buffer;
// every name is hashed once and stays a piece of the text, so memory stays a small
// multiple of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/large_pages.h"
#include "problem/names.h"

namespace lossless {

using NameId = std::uint32_t;

// Lists of ids stored end to end: list k is ids[start[k], start[k + 1]).
struct IdLists {
    LargeVector<std::size_t> start{0};
    LargeVector<std::uint32_t> ids;

    std::size_t size() const { return start.size() - 1; }
    std::span<const std::uint32_t> operator[](std::size_t k) const {
        return {ids.data() + start[k], start[k + 1] - start[k]};
    }
    std::size_t total() const { return ids.size(); }
    void add(std::uint32_t id) { ids.push_back(id); }
    void end_list() { start.push_back(ids.size()); }
    void reserve(std::size_t lists, std::size_t count) {
        start.reserve(lists + 1);
        ids.reserve(count);
    }
};

// The lists of `by` turned inside out: for each of `count` ids, the lists holding it,
// ascending.
IdLists invert(const IdLists& by, std::size_t count);

// Lines are numbered from 1; 0 means none.
struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

// Bytes to parse, and what keeps them readable for as long as the problem lives: a
// string it owns, or a mapped file (io/problem_file.h).
struct ProblemText {
    std::string_view bytes;
    std::shared_ptr<const void> owner;
};

struct Problem {
    std::string_view text;
    std::shared_ptr<const void> owner;  // keeps `text`, which the names are pieces of
    struct Piece {
        std::size_t offset;
        std::size_t size;
    };
    LargeVector<Piece> names;  // per id, ids in order of first appearance
    IdLists schemes;           // names of each scheme line, in order, repeats kept
    IdLists lhs;               // dependency k is lhs[k] -> rhs[k]
    IdLists rhs;
    std::vector<NameId> universe;       // ids of the scheme names, ascending by bytes
    std::vector<std::uint32_t> column;  // per id: its place in `universe`, or no_column
    LineRange ignored;                  // non-blank lines after the blank line that ends the dependencies
    // Where each scheme and dependency stands (lines from 1, at most 2^32 - 1), and the
    // number of arrows on each dependency line (2 for two or more).
    LargeVector<std::uint32_t> scheme_line;
    LargeVector<std::uint32_t> dependency_line;
    std::vector<std::uint8_t> arrows;

    // A section whose every line reads exactly as the report writes it back (no blank
    // around a name or at either end, one arrow, lines ended by "\n") stands in the
    // report as text[begin, end); `whole` is false when some line does not.
    struct Verbatim {
        bool whole = false;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    Verbatim verbatim_schemes;
    Verbatim verbatim_dependencies;
    static constexpr std::uint32_t no_column = 0xFFFFFFFF;

    std::string_view name(NameId id) const { return {text.data() + names[id].offset, names[id].size}; }
};

// Tableau columns, ascending where a set of them is meant: column c is the c-th name of
// the universe.
using Columns = std::vector<std::uint32_t>;

// The problem on tableau columns, where column c is the c-th name of the universe. The
// dependencies that name some name no scheme lists can never act; they are set aside.
struct ColumnForm {
    std::size_t columns = 0;
    IdLists rows;  // per scheme: its distinct columns, ascending
    IdLists lhs;   // per dependency that can act: distinct columns, ascending
    IdLists rhs;
    std::vector<std::size_t> dependency;  // per dependency that can act: its place among all
    std::vector<std::size_t> set_aside;   // the places of the others
};

ColumnForm column_form(const Problem& problem);
ColumnForm column_form(const Schemes& schemes, const Universe& universe, const Dependencies& dependencies);

// The names dependencies use that no scheme lists, in order of first use.
std::vector<NameId> unknown_names(const Problem& problem);

// Reads both sections from `text` by the same rules as read_schemes and read_dependencies.
// Throws std::length_error past 2^32 - 2 distinct names or ids in a list.
Problem parse_problem(ProblemText text);
Problem parse_problem(std::string text);

}  // namespace lossless
