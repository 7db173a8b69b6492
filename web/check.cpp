#include "web/check.h"

#include <sstream>
#include <vector>

#include "explain/explain.h"
#include "problem/model.h"
#include "report/report.h"

namespace lossless {

namespace {

// A JSON string whose character k stands for byte k.
std::string bytes_as_json_string(const std::string& bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8 + 2);
    out += '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string check_problem(std::string text, std::string_view closure) {
    const Problem problem = parse_problem(std::move(text));
    std::vector<std::vector<std::string>> closures;
    if (!closure.empty()) closures.push_back(name_list(closure));
    const Account account = compute_account(problem, Detail::by_size, closures);
    std::ostringstream out;
    out << "{\"account\":";
    write_json(out, problem, account);
    // The account takes its verdict from the function lossless decides by.
    out << ",\"report\":" << bytes_as_json_string(render_report(problem, account.marking.lossless())) << "}";
    return std::move(out).str();
}

}  // namespace lossless
