// lossless-explain [OPTIONS] PROBLEM: shows how the marking test and the full chase
// decide whether a decomposition is lossless. Status 0 after the account, 1 on a
// failure, 2 on a usage error. With --answer, as diff: 0 when no claim of the answer
// is wrong, 1 when some claim is, 2 on trouble (a usage error, an answer file that
// cannot be read).
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "explain/answer_reading.h"
#include "explain/explain.h"
#include "io/load_problem.h"
#include "io/messages.h"
#include "problem/problem.h"

namespace {

constexpr std::string_view program = "lossless-explain";

constexpr const char* usage_line =
    "usage: lossless-explain [--json] [--full] [--closure NAMES]... [--answer ANSWER] PROBLEM\n";
constexpr const char* help_text =
    "\n"
    "Shows why the decomposition in PROBLEM is lossless-join or not: the problem as read,\n"
    "with a warning for each likely mistake in the file (a missing blank line, a heading,\n"
    "names separated by spaces, a typo, ...); the tableau; the marking test of lossless\n"
    "step by step and the full chase of textbooks beside it; for a lossy verdict the row\n"
    "that came closest, the candidate keys and a scheme that repairs it; dependency\n"
    "preservation and redundant schemes; and a design review: the candidate keys, each\n"
    "scheme's normal form and what keeps it from the next, a minimal cover, a 3NF\n"
    "synthesis and a BCNF decomposition. The marking test is stricter than the full\n"
    "chase: a few decompositions the chase finds lossless are lossy to it, and the\n"
    "account says so. PROBLEM - is standard input.\n"
    "\n"
    "  --json       the same account as one JSON document\n"
    "  --full       tables and steps for tableaux of any shape up to 4,194,304 cells\n"
    "  --closure NAMES\n"
    "               the closure of the comma-separated NAMES, step by step (repeatable)\n"
    "  --answer ANSWER\n"
    "               check a student's answer in the file ANSWER and end the account with\n"
    "               each claim right, wrong or not decided, and why; sections \"keys:\",\n"
    "               \"cover:\", \"normal form:\", \"normal form of NAMES:\" and\n"
    "               \"decomposition:\", each followed by one item a line. Status 0 when\n"
    "               no claim is wrong, 1 when one is, 2 on trouble\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n";

enum class Action { account, help, version };

// The defaults describe a plain text account whose detail depends on size. The problem field is
// filled only when the action is account; for help and version it stays empty.
struct Options {
    Action action = Action::account;
    lossless::AccountFormat format = lossless::AccountFormat::text;
    lossless::Detail detail = lossless::Detail::by_size;
    std::vector<std::vector<std::string>> closures;
    std::optional<std::string> answer;
    std::string problem;
};

// What is wrong with the operands when there is not exactly one.
std::string operand_fault(const std::vector<std::string>& operands) {
    // Called only when the number of operands is not one, so past this line there are at least
    // two. Operands a and b give: one problem file at a time, but 2 were given: 'a', 'b'.
    if (operands.empty()) return "no problem file given (- reads standard input)";
    std::string given;
    for (const std::string& operand : operands) given += (given.empty() ? "'" : ", '") + operand + "'";
    return "one problem file at a time, but " + std::to_string(operands.size()) + " were given: " + given;
}

// The options, or nothing on a usage error (an unknown option, a missing or extra operand).
std::optional<Options> parse_options(int argc, char* argv[]) {
    // One pass from left to right. Repeated --closure options add up, while for --answer the last
    // one given wins. Each fault is printed here before nothing is returned, so the caller only
    // adds the usage line.
    Options options;
    bool operands_only = false;
    std::vector<std::string> operands;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        // The size test lets a lone "-" through as an operand, since it names standard input.
        // After "--" everything is an operand, even a name that begins with a dash.
        if (!operands_only && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                operands_only = true;
            } else if (arg == "-h" || arg == "--help") {
                options.action = Action::help;
            } else if (arg == "--version") {
                options.action = Action::version;
            } else if (arg == "--json") {
                options.format = lossless::AccountFormat::json;
            } else if (arg == "--full") {
                options.detail = lossless::Detail::full;
            } else if (arg == "--closure" || arg.starts_with("--closure=")) {
                // The check must come before ++k below: without it, an option at the very end
                // would take argv[argc], which is a null pointer.
                if (arg == "--closure" && k + 1 == argc) {
                    lossless::print_error(program, "option '--closure' needs a list of names");
                    return std::nullopt;
                }
                // The separate form takes the next argument whatever it looks like and moves k
                // past it, so it is not read again as an option or operand. In the joined form, 10
                // is the length of "--closure=", so --closure=A,B passes on A,B.
                options.closures.push_back(lossless::name_list(arg == "--closure" ? argv[++k] : arg.substr(10)));
            } else if (arg == "--answer" || arg.starts_with("--answer=")) {
                if (arg == "--answer" && k + 1 == argc) {
                    lossless::print_error(program, "option '--answer' needs a file");
                    return std::nullopt;
                }
                // 9 is the length of "--answer=". The text after it may be empty, and then the
                // option still counts as given.
                options.answer = std::string(arg == "--answer" ? std::string_view(argv[++k]) : arg.substr(9));
            } else {
                lossless::print_error(program, "unknown option '" + std::string(arg) + "'");
                return std::nullopt;
            }
            continue;
        }
        operands.emplace_back(arg);
    }
    // Help and version need no PROBLEM, so they return before the operands are counted. The loop
    // has finished by then, so an unknown option still makes a usage error even beside --help.
    if (options.action != Action::account) return options;
    if (operands.size() != 1) {
        lossless::print_error(program, operand_fault(operands));
        return std::nullopt;
    }
    options.problem = operands[0];
    // Standard input can be read through only once, so it cannot serve both files. When no answer
    // was given the optional compares unequal to "-", and the problem alone may be standard input.
    if (options.answer == "-" && options.problem == "-") {
        lossless::print_error(program, "the problem and the answer cannot both be standard input");
        return std::nullopt;
    }
    return options;
}

// With --answer, status 1 means a wrong answer: trouble is 2, as diff has it.
int fail(std::string_view what, int status = 1) {
    // Returns the status it was given, so that a caller can report and leave in one return
    // statement.
    lossless::print_error(program, what);
    return status;
}

// The answer file's text, copied: it is small, and a copy cannot be cut short.
std::variant<std::string, lossless::FileError> read_answer(const std::string& path) {
    // The ProblemFile ends with this function, so the returned string must hold its own bytes and
    // not a view into them.
    auto read = lossless::read_problem_file(path);
    if (const auto* error = std::get_if<lossless::FileError>(&read)) return *error;
    return std::string(std::get<lossless::ProblemFile>(read).text.bytes);
}

int run(const Options& options) {
    using namespace lossless;
    // With --answer, 1 is kept for a wrong claim, so each failure below has to pass this status
    // and not rely on the default of fail.
    const int trouble = options.answer ? 2 : 1;
    std::optional<std::string> answer;
    if (options.answer) {
        // Both inputs are read before anything is written, so a file that cannot be read leaves
        // standard output empty. The answer comes first, so its error is the one reported when
        // both files are bad.
        auto read = read_answer(*options.answer);
        if (const auto* error = std::get_if<FileError>(&read)) {
            return fail(file_error_text(*error, "answer file", *options.answer), trouble);
        }
        answer = std::move(std::get<std::string>(read));
    }
    auto loaded = load_problem(options.problem, program);
    if (const auto* error = std::get_if<std::string>(&loaded)) return fail(*error, trouble);
    // A reference into loaded, which must therefore live until the account is written.
    const Problem& problem = std::get<LoadedProblem>(loaded).problem;
    // Reading the files may have left a value in errno. Clearing it here keeps an old error from
    // being reported below as the reason for a failed write.
    errno = 0;
    bool wrong = false;
    if (answer) {
        wrong = write_account_with_answer(std::cout, problem, options.format, options.detail, options.closures,
                                          parse_answer(*answer));
    } else {
        write_account(std::cout, problem, options.format, options.detail, options.closures);
    }
    // Output may still sit in the stream's buffer. Flushing before the test lets a late failure,
    // such as a full disk, change the status.
    std::cout.flush();
    if (!std::cout) {
        // A stream can fail without errno being set; a general input/output error then stands in,
        // so that the message does not end in the text for success.
        const int error = errno != 0 ? errno : EIO;
        return fail(std::string("cannot write standard output: ") + std::strerror(error), trouble);
    }
    // Without an answer wrong stays false, so a written account gives 0 whether the decomposition
    // is lossless or not.
    return wrong ? 1 : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::optional<Options> options = parse_options(argc, argv);
    // parse_options has already said what is wrong; the usage line follows it on standard error,
    // which keeps standard output free for the account.
    if (!options) {
        std::cerr << usage_line;
        return 2;
    }
    if (options->action != Action::account) {
        std::cout << (options->action == Action::help ? std::string(usage_line) + help_text
                                                      : std::string("lossless-explain " LOSSLESS_VERSION "\n"));
        // The flush makes a failed write show in the status here too.
        return std::cout.flush() ? 0 : 1;
    }
    lossless::keep_freed_memory();
    try {
        // std::bad_alloc derives from std::exception, so its handler must stay first or it would
        // never be reached. The handlers repeat the choice between 2 and 1 because the variable
        // trouble belongs to run.
        return run(*options);
    } catch (const std::bad_alloc&) {
        return fail("out of memory", options->answer ? 2 : 1);
    } catch (const std::exception& e) {
        return fail(std::string("unexpected error: ") + e.what(), options->answer ? 2 : 1);
    }
}
