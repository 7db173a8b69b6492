// The first thing both programs do: read the problem file and parse it. The page parses
// the text it is given with the same `parse_problem`.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "io/problem_file.h"
#include "problem/problem.h"

namespace lossless {

struct LoadedProblem {
    Problem problem;
    FileIdentity file;  // where the text came from, to tell it from the report's file
};

// The problem in the file at `path` ("-" for standard input), or the error line's text
// (without the program's name) when the file cannot be opened or read. From the parse
// on, a problem file that another process cuts short ends the run with `program`'s error
// line and status 1 (see fail_on_shrinking).
std::variant<LoadedProblem, std::string> load_problem(const std::string& path, std::string_view program);

}  // namespace lossless
