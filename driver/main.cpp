// lossless PROBLEM REPORT: decides whether a decomposition is lossless-join and
// writes the report. Status 0 after a run, 1 on a failure, -1 (255) when an
// argument is missing.
#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/problem_file.h"
#include "io/report_file.h"
#include "problem/model.h"
#include "problem/warnings.h"
#include "report/report.h"
#include "tableau/tableau.h"

namespace {

int fail(const std::string& what, const std::string& path, int error) {
    std::cerr << "lossless: " << what << " '" << path << "': " << std::strerror(error) << '\n';
    return 1;
}

// Lines after the end of the dependencies are never read, which is easy to miss.
void warn_ignored(const std::string& path, lossless::LineRange lines) {
    std::cerr << "lossless: warning: problem file '" << path << "': ";
    if (lines.first == lines.last) {
        std::cerr << "line " << lines.first << " comes";
    } else {
        std::cerr << "lines " << lines.first << "-" << lines.last << " come";
    }
    std::cerr << " after the blank line that ends the dependencies and " << (lines.first == lines.last ? "was" : "were")
              << " ignored\n";
}

// 1234567 as 1,234,567.
// Mistakes such as a missing blank line change the verdict without an error; the
// report stays as it is, and lossless-explain names each one.
void warn_mistakes(const std::string& path, const std::vector<lossless::Warning>& warnings) {
    const std::string notice = lossless::likely_mistakes_notice(warnings);
    if (!notice.empty()) std::cerr << "lossless: warning: problem file '" << path << "': " << notice << '\n';
}

int run(const std::string& problem_path, const std::string& report_path) {
    using namespace lossless;
    auto read = read_problem_file(problem_path);
    if (const auto* error = std::get_if<FileError>(&read)) {
        const bool opening = error->stage == FileError::Stage::opening;
        return fail(opening ? "cannot open problem file" : "cannot read problem file", problem_path, error->error);
    }
    ProblemFile& problem_file = std::get<ProblemFile>(read);
    if (is_same_regular_file(problem_file, report_path)) {
        std::cerr << "lossless: problem file '" << problem_path << "' and report file '" << report_path
                  << "' are the same file\n";
        return 1;
    }
    fail_on_shrinking(problem_file, "lossless: problem file '" + problem_path + "' was cut short while it was read");
    // The report is touched only once it is complete in memory.
    const Problem problem = parse_problem(std::move(problem_file.text));
    if (problem.ignored.first != 0) warn_ignored(problem_path, problem.ignored);
    warn_mistakes(problem_path, find_warnings(problem));
    const ReportPieces report = report_pieces(problem, is_lossless(problem));
    if (const auto error = write_report_file(report_path, report.pieces())) {
        const bool opening = error->stage == FileError::Stage::opening;
        return fail(opening ? "cannot open report file" : "cannot write report file", report_path, error->error);
    }
    return 0;
}

constexpr const char* usage_line = "usage: lossless PROBLEM REPORT\n";
constexpr const char* help_text =
    "\n"
    "Decides whether the decomposition in PROBLEM is lossless-join under its functional\n"
    "dependencies, and writes the problem as understood and the verdict to REPORT:\n"
    "\"vesztes\xc3\xa9gmentes\" (lossless) or \"nem vesztes\xc3\xa9gmentes\" (not lossless).\n"
    "A - stands for standard input (PROBLEM) or standard output (REPORT).\n"
    "\n"
    "The marking test is stricter than the full chase that textbooks teach: a few\n"
    "decompositions the chase finds lossless are \"nem vesztes\xc3\xa9gmentes\" here. A problem\n"
    "file that likely holds a mistake (a missing blank line, a heading, names separated\n"
    "by spaces, ...) gets a warning on standard error; lossless-explain PROBLEM names\n"
    "each one and shows both tests step by step.\n"
    "\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n";

// As the first argument, whatever follows (a file of that name is reached as ./--help).
bool first_option(int argc, char* argv[], std::initializer_list<std::string_view> names) {
    return argc >= 2 && std::ranges::any_of(names, [&](std::string_view name) { return argv[1] == name; });
}

}  // namespace

int main(int argc, char* argv[]) {
    if (first_option(argc, argv, {"-h", "--help"})) {
        std::cout << usage_line << help_text;
        return std::cout.flush() ? 0 : 1;
    }
    if (first_option(argc, argv, {"--version"})) {
        std::cout << "lossless " LOSSLESS_VERSION "\n";
        return std::cout.flush() ? 0 : 1;
    }
    if (argc <= 2) {
        std::cerr << "One or more parameter missing, exiting..." << std::endl << usage_line;
        return -1;
    }
    lossless::keep_freed_memory();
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
