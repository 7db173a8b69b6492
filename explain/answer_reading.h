// Reading a student's answer file: sections, each a heading line ("keys:", "cover:",
// "normal form:", "normal form of A,B:", "decomposition:") and then one item a line
// until a blank line or the next heading; an item may also stand on the heading's line
// after the colon. Names and dependencies are written as in problem files.
#pragma once

#include <string_view>

#include "design/answer.h"

namespace lossless {

// Any line holding a colon is a heading, so a name in an answer holds none. Headings
// are matched without regard to ASCII case; names keep theirs.
ParsedAnswer parse_answer(std::string_view text);

}  // namespace lossless
