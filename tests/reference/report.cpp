#include "tests/reference/report.h"

namespace lossless {

namespace {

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
        report << '\n';
    }
    report << '\n';
}

void write_dependencies(std::ostream& report, const Dependencies& dependencies) {
    for (const Dependency& dependency : dependencies) {
        write_names(report, dependency.lhs);
        report << "->";
        write_names(report, dependency.rhs);
        report << '\n';
    }
    report << '\n';
}

void write_verdict(std::ostream& report, bool lossless) {
    // Spelled here on its own, so that the report's bytes are checked against a
    // second writing of them.
    if (!lossless) report << "nem ";
    report << "vesztes\xE9"
              "gmentes\n";
}

}  // namespace lossless
