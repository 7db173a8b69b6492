// The report written to a stream piece by piece, as the first version wrote it: kept to
// check render_report (report/report.h) against, and for the literal build of the
// benchmark. Every line ends in a line feed.
#pragma once

#include <ostream>

#include "problem/names.h"

namespace lossless {

// One line per scheme, names joined by ",", then an empty line.
void write_schemes(std::ostream& report, const Schemes& schemes);

// One line per dependency, "lhs->rhs" with names joined by ",", then an empty line.
void write_dependencies(std::ostream& report, const Dependencies& dependencies);

// "veszteségmentes", preceded by "nem " when not lossless; é is the single byte 0xE9.
void write_verdict(std::ostream& report, bool lossless);

}  // namespace lossless
