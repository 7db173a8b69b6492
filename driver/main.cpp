// lossless PROBLEM REPORT: decides whether a decomposition is lossless-join and
// writes the report. Status 0 after a run, 1 on a failure, -1 (255) when an
// argument is missing.
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io/load_problem.h"
#include "io/messages.h"
#include "io/progress_line.h"
#include "io/report_file.h"
#include "problem/problem.h"
#include "problem/warnings.h"
#include "report/report.h"
#include "tableau/tableau.h"

namespace {

constexpr std::string_view program = "lossless";

// Lines after the end of the dependencies are never read, which is easy to miss.
void warn_ignored(const std::string& path, lossless::LineRange lines) {
    const bool one = lines.first == lines.last;
    std::string what = "problem file '" + path + "': ";
    what += one ? "line " + std::to_string(lines.first) + " comes"
                : "lines " + std::to_string(lines.first) + "-" + std::to_string(lines.last) + " come";
    what += " after the blank line that ends the dependencies and ";
    what += one ? "was ignored" : "were ignored";
    lossless::print_warning(program, what);
}

// Mistakes such as a missing blank line change the verdict without an error; the
// report stays as it is, and lossless-explain names each one.
void warn_mistakes(const std::string& path, const std::vector<lossless::Warning>& warnings) {
    const std::string notice = lossless::likely_mistakes_notice(warnings);
    if (!notice.empty()) lossless::print_warning(program, "problem file '" + path + "': " + notice);
}

int fail(std::string_view what) {
    lossless::print_error(program, what);
    return 1;
}

int run(const std::string& problem_path, const std::string& report_path) {
    using namespace lossless;
    auto loaded = load_problem(problem_path, program);
    if (const auto* error = std::get_if<std::string>(&loaded)) return fail(*error);
    const auto& [problem, file] = std::get<LoadedProblem>(loaded);
    if (is_same_regular_file(file, report_path)) {
        return fail("problem file '" + problem_path + "' and report file '" + report_path + "' are the same file");
    }
    if (problem.ignored.first != 0) warn_ignored(problem_path, problem.ignored);
    warn_mistakes(problem_path, find_warnings(problem));
    // The report is touched only once it is complete in memory.
    const bool lossless = is_lossless(problem);
    clear_progress_line();
    const ReportPieces report = report_pieces(problem, lossless);
    if (const auto error = write_report_file(report_path, report.pieces())) {
        return fail(file_error_text(*error, "report file", report_path));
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

int show(const std::string& text) {
    std::cout << text;
    return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (first_option(argc, argv, {"-h", "--help"})) return show(std::string(usage_line) + help_text);
    if (first_option(argc, argv, {"--version"})) return show("lossless " LOSSLESS_VERSION "\n");
    if (argc <= 2) {
        std::cerr << "One or more parameter missing, exiting..." << std::endl << usage_line;
        return -1;
    }
    lossless::keep_freed_memory();
    lossless::show_progress_on_terminal(program);
    try {
        return run(argv[1], argv[2]);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(std::string("unexpected error: ") + e.what());
    } catch (...) {
        return fail("unexpected error");
    }
}
