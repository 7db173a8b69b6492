// The scheme reader as a hand would run it, to check the reader against.
#pragma once

#include <istream>

#include "tests/reference/reader.h"

namespace lossless::reference {

// Reads the scheme section, merging and re-sorting the universe after every line.
SchemeSection read_schemes(std::istream& problem);

}  // namespace lossless::reference
