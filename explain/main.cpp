// lossless-explain PROBLEM: shows how the marking test and the full chase decide
// whether a decomposition is lossless. Status 0 after the account, 1 on a failure,
// 2 without an argument.
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <variant>

#include "explain.h"
#include "files.h"
#include "model.h"
#include "problem.h"

namespace {

int run(const std::string& path) {
    using namespace lossless;
    auto read = read_problem_file(path);
    if (const auto* error = std::get_if<FileError>(&read)) {
        std::cerr << "lossless-explain: " << (error->opening ? "cannot open" : "cannot read")
                  << " problem file '" << path << "': " << std::strerror(error->error) << '\n';
        return 1;
    }
    const Problem problem = parse_problem(std::move(std::get<ProblemFile>(read).text));
    errno = 0;
    write_account(std::cout, problem);
    std::cout.flush();
    if (!std::cout) {
        const int error = errno != 0 ? errno : EIO;
        std::cerr << "lossless-explain: cannot write standard output: " << std::strerror(error) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::cerr << "usage: lossless-explain PROBLEM\n";
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (const std::bad_alloc&) {
        std::cerr << "lossless-explain: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "lossless-explain: unexpected error: " << e.what() << '\n';
    }
    return 1;
}
