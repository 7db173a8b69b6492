#include "tests/reference/reader.h"

#include <algorithm>
#include <unordered_set>

namespace lossless {

std::string& trim(std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && is_space(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && is_space(text[end - 1])) --end;
    text.erase(end);
    text.erase(0, begin);
    return text;
}

AttributeList split(std::string text, std::string_view delimiter) {
    AttributeList pieces;
    if (!delimiter.empty()) {
        std::size_t count = 1;
        for (std::size_t at = text.find(delimiter); at != std::string::npos;
             at = text.find(delimiter, at + delimiter.size())) {
            ++count;
        }
        pieces.reserve(count);
    }
    std::size_t start = 0;  // the "remaining text" is text[start..], kept in place to avoid copies
    for (;;) {
        const std::size_t found = delimiter.empty() ? std::string::npos : text.find(delimiter, start);
        if (found == std::string::npos) break;
        std::string piece = text.substr(start, found - start);
        pieces.push_back(std::move(trim(piece)));
        start = found + delimiter.size();
        while (start < text.size() && is_space(text[start])) ++start;
        std::size_t end = text.size();
        while (end > start && is_space(text[end - 1])) --end;
        text.erase(end);
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

namespace {

// Reads the next line and trims it; false at the end of the section (blank line or no
// line). A read that failed is not the end of the input: getline swallows what went
// wrong (even std::bad_alloc) unless the stream rethrows it, so it is made to.
bool next_line(std::istream& problem, std::string& line) {
    line.clear();
    problem.exceptions(problem.exceptions() | std::ios::badbit);
    if (!std::getline(problem, line)) return false;
    return !trim(line).empty();
}

}  // namespace

SchemeSection read_schemes(std::istream& problem) {
    SchemeSection section;
    std::unordered_set<std::string_view> seen;  // views into the stored schemes
    std::string line;
    while (next_line(problem, line)) {
        section.schemes.push_back(split(line, ","));
        // Growing `schemes` moves the scheme vectors but not the names they own.
        for (const Name& name : section.schemes.back()) {
            if (seen.insert(name).second) section.universe.push_back(name);
        }
    }
    // Sorting once at the end gives the same list as merging after every line.
    std::sort(section.universe.begin(), section.universe.end());
    return section;
}

Dependencies read_dependencies(std::istream& problem) {
    Dependencies dependencies;
    std::string line;
    while (next_line(problem, line)) {
        AttributeList parts = split(line, "->");
        dependencies.push_back({split(parts.front(), ","), split(parts.back(), ",")});
    }
    return dependencies;
}

namespace {

AttributeList names_of(const Problem& problem, std::span<const NameId> ids) {
    AttributeList names;
    names.reserve(ids.size());
    for (NameId id : ids) names.emplace_back(problem.name(id));
    return names;
}

}  // namespace

SchemeSection scheme_section(const Problem& problem) {
    SchemeSection section;
    for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
        section.schemes.push_back(names_of(problem, problem.schemes[k]));
    }
    for (NameId id : problem.universe) section.universe.emplace_back(problem.name(id));
    return section;
}

Dependencies dependency_list(const Problem& problem) {
    Dependencies dependencies;
    for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
        dependencies.push_back({names_of(problem, problem.lhs[k]), names_of(problem, problem.rhs[k])});
    }
    return dependencies;
}

}  // namespace lossless
