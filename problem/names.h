// A problem as lists of names, the way tests write problems down, and the whitespace
// rule of the reader (problem/problem.h parses the text itself).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lossless {

// An attribute name: the bytes written in the problem, trimmed; may be empty.
using Name = std::string;
// Names in input order, duplicates kept.
using AttributeList = std::vector<Name>;
using Scheme = AttributeList;
using Schemes = std::vector<Scheme>;

struct Dependency {
    AttributeList lhs;
    AttributeList rhs;
    bool operator==(const Dependency&) const = default;
};
using Dependencies = std::vector<Dependency>;

// Distinct names of all schemes, ascending by unsigned bytes (std::string order).
using Universe = std::vector<Name>;

// True for exactly space, tab, line feed, vertical tab, form feed and carriage return.
bool is_space(char byte);

// The part of `text` without leading and trailing whitespace.
std::string_view trimmed(std::string_view text);
}  // namespace lossless
