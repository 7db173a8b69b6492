// Lines for standard error, in the one form every program here writes them:
// "PROGRAM: error: WHAT" and "PROGRAM: warning: WHAT". Only mains print; libraries
// return what went wrong as values.
#pragma once

#include <string>
#include <string_view>

#include "io/file_error.h"

namespace lossless {

void print_error(std::string_view program, std::string_view what);
void print_warning(std::string_view program, std::string_view what);

// "cannot open problem file 'PATH': No such file or directory" and the like: what
// `error` says of the file at `path`, `kind` naming the file ("problem file").
std::string file_error_text(const FileError& error, std::string_view kind, std::string_view path);

}  // namespace lossless
