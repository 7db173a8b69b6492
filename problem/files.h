// File checks and reads for the driver; errors come back as errno values, not messages.
#pragma once

#include <string>
#include <variant>

namespace lossless {

struct FileError {
    bool opening;  // failed to open, rather than while reading
    int error;     // errno value
};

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
