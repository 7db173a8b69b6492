/*
 * Writes the programs' error and warning lines to standard error, and words a FileError as text
 * for the caller to print or return.
 */
#include "io/messages.h"

#include <cstring>
#include <iostream>

#include "io/progress_line.h"

namespace lossless {

namespace {

void print_line(std::string_view program, std::string_view level, std::string_view what) {
    std::string line;
    // The 5 is two ": " separators and the newline.
    line.reserve(program.size() + level.size() + what.size() + 5);
    line.append(program).append(": ").append(level).append(": ").append(what).push_back('\n');
    // Cleared before the write, so that the message does not run into progress output.
    clear_progress_line();
    std::cerr << line;
}

}  // namespace

void print_error(std::string_view program, std::string_view what) { print_line(program, "error", what); }

void print_warning(std::string_view program, std::string_view what) { print_line(program, "warning", what); }

std::string file_error_text(const FileError& error, std::string_view kind, std::string_view path) {
    // Stands for Stage::writing, the one stage not tested below.
    const char* verb = "write";
    if (error.stage == FileError::Stage::opening) verb = "open";
    if (error.stage == FileError::Stage::reading) verb = "read";
    std::string text = "cannot ";
    text.append(verb).append(" ").append(kind).append(" '").append(path).append("': ");
    return text.append(std::strerror(error.error));
}

}  // namespace lossless
