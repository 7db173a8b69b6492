#include "driver/report.h"

#include <string_view>

namespace lossless {

namespace {

constexpr std::string_view lossless_verdict =
    "vesztes"
    "\xE9"
    "gmentes\n";
constexpr std::string_view not_prefix = "nem ";

void append_names(std::string& out, const Problem& problem, std::span<const NameId> ids) {
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k != 0) out += ',';
        out += problem.name(ids[k]);
    }
}

}  // namespace

std::string render_report(const Problem& problem, bool lossless) {
    std::string out;
    out.reserve(problem.text.size() + 32);
    for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
        append_names(out, problem, problem.schemes[k]);
        out += '\n';
    }
    out += '\n';
    for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
        append_names(out, problem, problem.lhs[k]);
        out += "->";
        append_names(out, problem, problem.rhs[k]);
        out += '\n';
    }
    out += '\n';
    if (!lossless) out += not_prefix;
    out += lossless_verdict;
    return out;
}

}  // namespace lossless
