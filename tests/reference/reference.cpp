/*
 * Reads scheme lines up to a blank one and rebuilds the sorted universe after each, so it is in
 * order throughout.
 */
#include "tests/reference/reference.h"

#include <algorithm>
#include <string>

namespace lossless::reference {

SchemeSection read_schemes(std::istream& problem) {
    SchemeSection section;
    std::string line;
    while (std::getline(problem, line) && !trim(line).empty()) {
        section.schemes.push_back(split(line, ","));
        Universe merged = section.universe;
        merged.insert(merged.end(), section.schemes.back().begin(), section.schemes.back().end());
        std::sort(merged.begin(), merged.end());
        // unique drops only neighbouring equals, so the sort has to come first.
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        section.universe = std::move(merged);
    }
    return section;
}

}  // namespace lossless::reference
