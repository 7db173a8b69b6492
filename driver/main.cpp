// lossless PROBLEM REPORT: decides whether a decomposition is lossless-join and
// writes the report. Status 0 after a run, 1 on a failure, -1 (255) when an
// argument is missing.
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <variant>

#include "files.h"
#include "problem.h"
#include "report.h"
#include "tableau.h"

namespace {

int fail(const std::string& what, const std::string& path, int error) {
    std::cerr << "lossless: " << what << " '" << path << "': " << std::strerror(error) << '\n';
    return 1;
}

// Captures errno right after a failed write, before anything can overwrite it.
bool written(std::ofstream& report, int& error) {
    if (report.good()) return true;
    error = errno != 0 ? errno : EIO;
    return false;
}

int run(const std::string& problem_path, const std::string& report_path) {
    using namespace lossless;
    auto read = read_problem_file(problem_path);
    if (const auto* error = std::get_if<FileError>(&read)) {
        return fail(error->opening ? "cannot open problem file" : "cannot read problem file",
                    problem_path, error->error);
    }
    const ProblemFile& problem_file = std::get<ProblemFile>(read);
    // Opening the report truncates it: refuse before that when it is the problem itself.
    if (is_same_regular_file(problem_file, report_path)) {
        std::cerr << "lossless: problem file '" << problem_path << "' and report file '"
                  << report_path << "' are the same file\n";
        return 1;
    }

    errno = 0;
    std::ofstream report(report_path, std::ios::binary | std::ios::trunc);
    if (!report.is_open()) return fail("cannot open report file", report_path, errno ? errno : EIO);

    std::istringstream problem(problem_file.text);
    int error = 0;
    const SchemeSection section = read_schemes(problem);
    write_schemes(report, section.schemes);
    if (!written(report, error)) return fail("cannot write report file", report_path, error);
    const Dependencies dependencies = read_dependencies(problem);
    write_dependencies(report, dependencies);
    if (!written(report, error)) return fail("cannot write report file", report_path, error);
    write_verdict(report, is_lossless(section.schemes, section.universe, dependencies));
    if (!written(report, error)) return fail("cannot write report file", report_path, error);
    errno = 0;
    report.close();
    if (report.fail()) return fail("cannot write report file", report_path, errno ? errno : EIO);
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
