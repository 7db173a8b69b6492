// Reading the problem file, and telling whether a report path names that same file.
#pragma once

#include <string>
#include <variant>

#include "io/file_error.h"

namespace lossless {

struct ProblemFile {
    std::string text;
    bool regular;
    unsigned long long device;
    unsigned long long inode;
};

// The whole content of the file at `path` ("-" for standard input), or why it could not
// be opened or read.
std::variant<ProblemFile, FileError> read_problem_file(const std::string& path);

// True when `path` names an existing regular file that is `problem` itself
// (same device and inode, so also through another spelling or a link).
bool is_same_regular_file(const ProblemFile& problem, const std::string& path);

}  // namespace lossless
