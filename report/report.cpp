/*
 * Assembles the report as an ordered list of string pieces: schemes, dependencies, verdict. Each
 * section is added as one view of the problem's text when it was marked whole, and otherwise
 * rebuilt from name ids into a string the report owns. The joined form is made from the same
 * pieces, so both forms hold the same bytes.
 */
#include "report/report.h"

#include <string_view>

namespace lossless {

namespace {

// Static storage, so a piece may view it for as long as the report lives; the escape fixes the
// byte whatever the source file's encoding.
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

// A section that reads back as it stands is a piece of the input, rather than its
// names one by one from wherever each first appeared.
bool add_verbatim(ReportPieces& out, const Problem& problem, Problem::Verbatim section, std::size_t lines) {
    if (!section.whole) return false;
    out.add(problem.text.substr(section.begin, section.end - section.begin));
    // The view ends before the last line's feed, so it is added here; a section without lines has
    // none to end.
    if (lines != 0) out.add("\n");
    return true;
}

}  // namespace

ReportPieces report_pieces(const Problem& problem, bool lossless) {
    ReportPieces out;
    if (!add_verbatim(out, problem, problem.verbatim_schemes, problem.schemes.size())) {
        std::string lines;
        for (std::size_t k = 0; k < problem.schemes.size(); ++k) {
            append_names(lines, problem, problem.schemes[k]);
            lines += '\n';
        }
        // The views need an owner that outlives this block; the deque leaves earlier strings in
        // place as it grows.
        out.add_own(std::move(lines));
    }
    out.add("\n");
    if (!add_verbatim(out, problem, problem.verbatim_dependencies, problem.lhs.size())) {
        std::string lines;
        for (std::size_t k = 0; k < problem.lhs.size(); ++k) {
            append_names(lines, problem, problem.lhs[k]);
            lines += "->";
            append_names(lines, problem, problem.rhs[k]);
            lines += '\n';
        }
        out.add_own(std::move(lines));
    }
    out.add("\n");
    if (!lossless) out.add(not_prefix);
    out.add(lossless_verdict);
    return out;
}

std::string render_report(const Problem& problem, bool lossless) {
    const ReportPieces report = report_pieces(problem, lossless);
    std::size_t size = 0;
    for (std::string_view piece : report.pieces()) size += piece.size();
    std::string out;
    out.reserve(size);
    for (std::string_view piece : report.pieces()) out += piece;
    return out;
}

}  // namespace lossless
