// Common mistakes in a problem file that change what it means without an error: a
// second look at the text, for the learner's account. The reader itself accepts
// every file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "problem/model.h"

namespace lossless {

struct Warning {
    enum class Kind {
        ignored_lines,     // non-blank lines after the blank line that ends the dependencies
        blank_first_line,  // so there are no schemes, and the schemes read as dependencies
        byte_order_mark,   // a UTF-8 byte-order mark that becomes part of the first name
        carriage_returns,  // carriage returns inside a line: line ends of CR alone
        empty_name,        // two commas together, or a comma at an end
        unusual_space,     // an invisible or unusual space character inside a name
        similar_names,     // two names that differ only in case or in such characters
        several_arrows,    // only the text before the first arrow and after the last counts
        no_arrow,          // a dependency line without "->" reads as X->X
        unknown_name,      // a dependency names a name no scheme lists: it never acts
    };
    Kind kind;
    std::size_t line;                // from 1
    std::size_t last_line;           // for a range of lines; else equal to `line`
    std::vector<std::string> names;  // the names concerned, as written
    std::size_t other_line = 0;      // for similar names: where the first of them stands
};

// The warnings, in line order (and, within a line, in the order above).
std::vector<Warning> find_warnings(const Problem& problem);

// The stable name of a kind, as the JSON account gives it ("ignored_lines", ...).
const char* kind_name(Warning::Kind kind);

}  // namespace lossless
