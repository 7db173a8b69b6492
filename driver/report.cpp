#include "driver/report.h"

namespace lossless {

namespace {

void line_break(std::ostream& report) { report << '\n'; }

void write_names(std::ostream& report, const AttributeList& names) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k != 0) report << ',';
        report << names[k];
    }
}

}  // namespace

void write_schemes(std::ostream& report, const Schemes& schemes) {
    for (const Scheme& scheme : schemes) {
        write_names(report, scheme);
        line_break(report);
    }
    line_break(report);
}

void write_dependencies(std::ostream& report, const Dependencies& dependencies) {
    for (const Dependency& dependency : dependencies) {
        write_names(report, dependency.lhs);
        report << "->";
        write_names(report, dependency.rhs);
        line_break(report);
    }
    line_break(report);
}

constexpr std::string_view lossless_verdict =
    "vesztes"
    "\xE9"
    "gmentes\n";
constexpr std::string_view not_prefix = "nem ";

void write_verdict(std::ostream& report, bool lossless) {
    if (!lossless) report << not_prefix;
    report << lossless_verdict;
}

namespace {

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
