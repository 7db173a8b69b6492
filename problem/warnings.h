// Common mistakes in a problem file that change what it means without an error: a
// second look at the text, for the learner's account. The reader itself accepts
// every file. Each heuristic is kept tight enough never to fire on a problem written
// as intended: names written the usual ways, one scheme or dependency a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace lossless {

struct Warning {
    enum class Kind {
        ignored_lines,         // non-blank lines after the blank line that ends the dependencies
        blank_first_line,      // so there are no schemes, and the schemes read as dependencies
        byte_order_mark,       // a UTF-8 byte-order mark that becomes part of the first name
        carriage_returns,      // carriage returns inside a line: line ends of CR alone
        empty_name,            // two commas together, or a comma at an end
        unusual_space,         // an invisible or unusual space character inside a name
        similar_names,         // two names that differ only in case or in such characters
        several_arrows,        // only the text before the first arrow and after the last counts
        no_arrow,              // a dependency line without "->" reads as X->X
        unknown_name,          // a dependency names a name no scheme lists: it never acts
        empty_file,            // nothing but whitespace: no schemes, no dependencies
        utf16,                 // UTF-16 text, read byte by byte: NUL bytes in every name
        invisible_blank_line,  // a line that looks blank but holds an invisible character
        arrow_in_scheme,       // a scheme line holding "->": the blank line before the dependencies is missing
        heading,               // a line such as "Schemes:" read as a scheme or a dependency
        comment,               // a line starting with # or // read as a scheme or a dependency
        relation_header,       // a first line such as "R = A,B,C" read as a scheme
        whole_relation,        // the first scheme holds every name of the others
        trailing_punctuation,  // a line ending in ; or . that makes its last name another one
        separator,             // a name that reads as several joined by a space, ;, / or nothing
        typo,                  // a scheme name used once, one edit away from a dependency's name
        empty_left_side,       // "->B": the left side is the empty name
        empty_right_side,      // "A->": the right side is the empty name
    };
    enum class Section { schemes, dependencies };
    Kind kind;
    std::size_t line;                    // from 1
    std::size_t last_line;               // for a range of lines; else equal to `line`
    std::vector<std::string> names;      // the names concerned, as written (for a line's kind, its text)
    std::size_t other_line = 0;          // for similar names and typos: where the other name stands
    Section section = Section::schemes;  // where the line stands, for the kinds of a whole line
};

// The warnings, in line order. Linear in the size of the problem: each line is looked
// at once, each distinct name a bounded number of times.
std::vector<Warning> find_warnings(const Problem& problem);

// `count` with its digits grouped by threes ("12,345"), as every message gives numbers.
std::string grouped_number(std::uint64_t count);

// The notice `lossless` gives of the warnings that point at a likely mistake (all but
// the lines after the dependencies, which it reports on a line of their own), as
// "2 likely mistakes, the first on line 3; ..."; empty when there is none.
std::string likely_mistakes_notice(const std::vector<Warning>& warnings);

// The stable name of a kind, as the JSON account gives it ("ignored_lines", ...).
const char* kind_name(Warning::Kind kind);

}  // namespace lossless
