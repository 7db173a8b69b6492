// Problem reader: turns the text of a problem into schemes, universe and dependencies.
#pragma once

#include <istream>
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

struct SchemeSection {
    Schemes schemes;
    Universe universe;
};

// True for exactly space, tab, line feed, vertical tab, form feed and carriage return.
bool is_space(char byte);

// Removes leading and trailing whitespace in place; returns the same string.
std::string& trim(std::string& text);

// The part of `text` without leading and trailing whitespace.
std::string_view trimmed(std::string_view text);

// Pieces between occurrences of `delimiter`, each trimmed; the remaining text is
// trimmed only once a delimiter was found. n occurrences give n + 1 pieces.
AttributeList split(std::string text, std::string_view delimiter);

// Reads scheme lines up to the first blank line (consumed) or the end of input.
SchemeSection read_schemes(std::istream& problem);

// Reads dependency lines ("lhs->rhs") up to the next blank line or the end of input.
Dependencies read_dependencies(std::istream& problem);

}  // namespace lossless
