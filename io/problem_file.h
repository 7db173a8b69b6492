// Reading the problem file, and telling whether a report path names that same file.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "io/file_error.h"
#include "problem/problem.h"

namespace lossless {

// Which file a text came from: a regular file's device and inode.
struct FileIdentity {
    bool regular = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

struct ProblemFile {
    ProblemText text;
    FileIdentity identity;
    bool mapped;  // the text is the file's own pages
};

// The whole content of the file at `path` ("-" for standard input), or why it could not
// be opened or read. A regular file is mapped rather than copied: its bytes stay the
// file's own pages, so touching a page that another process has since cut off the file
// raises SIGBUS (see below).
std::variant<ProblemFile, FileError> read_problem_file(const std::string& path);

// From this call on, a fault on the pages of `file`'s mapping (the file was cut short
// while the run read it) writes `message` and a newline to standard error and ends the
// process with status 1, in place of a crash. Faults elsewhere keep their default
// action. Nothing to do for a file that was read rather than mapped.
void fail_on_shrinking(const ProblemFile& file, std::string_view message);

// True when `path` names an existing regular file that is `file` itself (same device
// and inode, so also through another spelling or a link).
bool is_same_regular_file(const FileIdentity& file, const std::string& path);

}  // namespace lossless
