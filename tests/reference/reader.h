// The problem reader on streams and strings, the way the first version read problems:
// a line at a time, split into trimmed names. Kept to check the one-buffer parser
// (problem/problem.h) against, and for the literal build of the benchmark.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "problem/names.h"
#include "problem/problem.h"

namespace lossless {

struct SchemeSection {
    Schemes schemes;
    Universe universe;
};

// Removes leading and trailing whitespace in place; returns the same string.
std::string& trim(std::string& text);

// Pieces between occurrences of `delimiter`, each trimmed; the remaining text is
// trimmed only once a delimiter was found. n occurrences give n + 1 pieces.
AttributeList split(std::string text, std::string_view delimiter);

// Reads scheme lines up to the first blank line (consumed) or the end of input.
SchemeSection read_schemes(std::istream& problem);

// Reads dependency lines ("lhs->rhs") up to the next blank line or the end of input.
Dependencies read_dependencies(std::istream& problem);

// The parsed problem as strings again, to compare with what the reader gives.
SchemeSection scheme_section(const Problem& problem);
Dependencies dependency_list(const Problem& problem);

}  // namespace lossless
