// lossless PROBLEM REPORT: decides whether a decomposition is lossless-join and
// writes the report. Status 0 after a run, 1 on a failure, -1 (255) when an
// argument is missing.
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <variant>

#include "files.h"
#include "model.h"
#include "report.h"
#include "report_file.h"
#include "tableau.h"

namespace {

int fail(const std::string& what, const std::string& path, int error) {
    std::cerr << "lossless: " << what << " '" << path << "': " << std::strerror(error) << '\n';
    return 1;
}

int run(const std::string& problem_path, const std::string& report_path) {
    using namespace lossless;
    auto read = read_problem_file(problem_path);
    if (const auto* error = std::get_if<FileError>(&read)) {
        return fail(error->opening ? "cannot open problem file" : "cannot read problem file",
                    problem_path, error->error);
    }
    ProblemFile& problem_file = std::get<ProblemFile>(read);
    if (is_same_regular_file(problem_file, report_path)) {
        std::cerr << "lossless: problem file '" << problem_path << "' and report file '"
                  << report_path << "' are the same file\n";
        return 1;
    }
    // The report is touched only once it is complete in memory.
    const Problem problem = parse_problem(std::move(problem_file.text));
    const std::string report = render_report(problem, is_lossless(problem));
    if (const auto error = write_report_file(report_path, report)) {
        const bool opening = error->stage == ReportError::Stage::opening;
        return fail(opening ? "cannot open report file" : "cannot write report file", report_path, error->error);
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc <= 2) {
        std::cerr << "One or more parameter missing, exiting..." << std::endl;
        return -1;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const std::bad_alloc&) {
        std::cerr << "lossless: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "lossless: unexpected error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "lossless: unexpected error\n";
    }
    return 1;
}
