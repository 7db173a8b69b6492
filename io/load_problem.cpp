/*
 * Reads a problem file and parses it, handing a failed read back as text instead of printing it.
 */
#include "io/load_problem.h"

#include <utility>

#include "io/messages.h"

namespace lossless {

std::variant<LoadedProblem, std::string> load_problem(const std::string& path, std::string_view program) {
    auto read = read_problem_file(path);
    if (const auto* error = std::get_if<FileError>(&read)) return file_error_text(*error, "problem file", path);
    ProblemFile& file = std::get<ProblemFile>(read);
    std::string cut_short(program);
    cut_short.append(": error: problem file '").append(path).append("' was cut short while it was read");
    // Comes before the parse, since from there on a file cut short has to end the run with this
    // line.
    fail_on_shrinking(file, cut_short);
    return LoadedProblem{parse_problem(std::move(file.text)), file.identity};
}

}  // namespace lossless
