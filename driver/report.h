// The report: the schemes and dependencies as understood, then the verdict line.
// Every line ends in a line feed.
#pragma once

#include <ostream>
#include <string>

#include "problem/model.h"
#include "problem/problem.h"

namespace lossless {

// One line per scheme, names joined by ",", then an empty line.
void write_schemes(std::ostream& report, const Schemes& schemes);

// One line per dependency, "lhs->rhs" with names joined by ",", then an empty line.
void write_dependencies(std::ostream& report, const Dependencies& dependencies);

// "veszteségmentes", preceded by "nem " when not lossless; é is the single byte 0xE9.
void write_verdict(std::ostream& report, bool lossless);

// The whole report of `problem`, the same bytes as the three writers above give.
std::string render_report(const Problem& problem, bool lossless);

}  // namespace lossless
