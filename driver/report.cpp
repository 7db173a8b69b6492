#include "report.h"

namespace lossless {

namespace {

void line_break(std::ostream& report) {
    report << '\n';
    report.flush();
}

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

void write_verdict(std::ostream& report, bool lossless) {
    if (!lossless) report << "nem ";
    report << "vesztes" "\xE9" "gmentes";
    line_break(report);
}

}  // namespace lossless
