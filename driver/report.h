// The report: the schemes and dependencies as understood, then the verdict line.
// Every line ends in a line feed.
#pragma once

#include <string>

#include "problem/model.h"

namespace lossless {

// One line per scheme, names joined by ",", then an empty line; one line per
// dependency, "lhs->rhs" with names joined by ",", then an empty line; then
// "veszteségmentes", preceded by "nem " when not lossless (é is the single byte 0xE9).
std::string render_report(const Problem& problem, bool lossless);

}  // namespace lossless
