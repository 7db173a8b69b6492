/*
 * Builds the whole report in one string: schemes, dependencies, verdict. Each of the first two
 * sections is copied from the input text when it is marked whole, and otherwise rebuilt name by
 * name from the parsed lists.
 */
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

// A section that reads back as it stands is copied from the input in one piece, rather
// than name by name from wherever each name first appeared.
bool append_verbatim(std::string& out, const Problem& problem, Problem::Verbatim section, std::size_t lines) {
    // False means nothing was appended, and the caller must write the section itself.
    if (!section.whole) return false;
    out.append(problem.text, section.begin, section.end - section.begin);
    // The copied range stops before its last line feed, so one is added; a section without lines
    // gets none, or it would gain an empty line.
    if (lines != 0) out += '\n';
    return true;
}

}  // namespace

std::string render_report(const Problem& problem, bool lossless) {
    std::string out;
    // The 32 spare bytes cover both empty lines and the longer verdict, 22 bytes in all.
    out.reserve(problem.text.size() + 32);
    if (!append_verbatim(out, problem, problem.verbatim_schemes, problem.schemes.size())) {
        for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
            append_names(out, problem, problem.schemes[k]);
            out += '\n';
        }
    }
    out += '\n';
    if (!append_verbatim(out, problem, problem.verbatim_dependencies, problem.lhs.size())) {
        for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
            append_names(out, problem, problem.lhs[k]);
            out += "->";
            append_names(out, problem, problem.rhs[k]);
            out += '\n';
        }
    }
    out += '\n';
    if (!lossless) out += not_prefix;
    out += lossless_verdict;
    return out;
}

}  // namespace lossless
