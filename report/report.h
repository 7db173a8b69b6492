// The report: the schemes and dependencies as understood, then the verdict line.
// Every line ends in a line feed.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "problem/problem.h"

namespace lossless {

// The report's bytes as pieces to write one after another: a section that reads back as
// it stands is a view of the problem's text, so the report of a large problem costs no
// copy of it. Valid while both the report and the problem live.
class ReportPieces {
public:
    ReportPieces() = default;
    ReportPieces(ReportPieces&&) = default;  // moves keep the strings where they are
    ReportPieces& operator=(ReportPieces&&) = default;
    ReportPieces(const ReportPieces&) = delete;
    ReportPieces& operator=(const ReportPieces&) = delete;

    const std::vector<std::string_view>& pieces() const { return pieces_; }
    void add(std::string_view piece) { pieces_.push_back(piece); }
    // A piece of the report's own, kept here.
    void add_own(std::string piece) { add(owned_.emplace_back(std::move(piece))); }

private:
    std::vector<std::string_view> pieces_;
    std::deque<std::string> owned_;
};

// One line per scheme, names joined by ",", then an empty line; one line per
// dependency, "lhs->rhs" with names joined by ",", then an empty line; then
// "veszteségmentes", preceded by "nem " when not lossless (é is the single byte 0xE9).
ReportPieces report_pieces(const Problem& problem, bool lossless);

// The same bytes in one string.
std::string render_report(const Problem& problem, bool lossless);

}  // namespace lossless
