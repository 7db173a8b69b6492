// Reading the problem file, and telling whether a report path names that same file.
#pragma once

#include <string>
#include <variant>

#include "io/file_error.h"
#include "problem/model.h"

namespace lossless {

struct ProblemFile {
    ProblemText text;
    bool regular;
    unsigned long long device;
    unsigned long long inode;
};

// The whole content of the file at `path` ("-" for standard input), or why it could not
// be opened or read. A regular file is mapped rather than copied: its bytes stay the
// file's own pages, so a file cut short by another process while a run reads it stops
// that run (SIGBUS), as with any program that maps its input.
std::variant<ProblemFile, FileError> read_problem_file(const std::string& path);

// True when `path` names an existing regular file that is `problem` itself
// (same device and inode, so also through another spelling or a link).
bool is_same_regular_file(const ProblemFile& problem, const std::string& path);

}  // namespace lossless
