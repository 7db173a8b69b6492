#include "web/check.h"

#include <sstream>
#include <vector>

#include "base/json_string.h"
#include "explain/explain.h"
#include "problem/problem.h"
#include "report/report.h"

namespace lossless {

std::string check_problem(std::string text, std::string_view closure) {
    const Problem problem = parse_problem(std::move(text));
    std::vector<std::vector<std::string>> closures;
    if (!closure.empty()) closures.push_back(name_list(closure));
    const Account account = compute_account(problem, Detail::by_size, closures);
    std::ostringstream out;
    out << "{\"account\":";
    write_json(out, problem, account);
    // The account takes its verdict from the function lossless decides by. The report is
    // Latin-1 bytes, which a JSON string carries as code points.
    std::string report;
    append_json_string(report, render_report(problem, account.marking.lossless()), HighBytes::as_code_points);
    out << ",\"report\":" << report << "}";
    return std::move(out).str();
}

}  // namespace lossless
