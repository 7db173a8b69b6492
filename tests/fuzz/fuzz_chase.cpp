// libFuzzer target: any bytes as a problem, through both readers, the report, the fast
// test, the pass-by-pass test and the full chase; any disagreement aborts.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "problem/problem.h"
#include "report/report.h"
#include "tableau/full_chase.h"
#include "tableau/tableau.h"
#include "tests/reference/names.h"
#include "tests/reference/passes.h"
#include "tests/reference/reader.h"
#include "tests/reference/reference.h"
#include "tests/reference/report.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lossless;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const SchemeSection section = read_schemes(in);
    const Dependencies dependencies = read_dependencies(in);

    std::istringstream literal_in(text);
    const SchemeSection literal = reference::read_schemes(literal_in);
    require(literal.schemes == section.schemes && literal.universe == section.universe);
    require(read_dependencies(literal_in) == dependencies);
    const Problem problem = parse_problem(text);
    const SchemeSection parsed = scheme_section(problem);
    require(parsed.schemes == section.schemes && parsed.universe == section.universe);
    require(dependency_list(problem) == dependencies);

    // The report lossless writes against the one written to a stream piece by piece.
    const bool verdict = is_lossless(problem);
    std::ostringstream report;
    write_schemes(report, section.schemes);
    write_dependencies(report, dependencies);
    write_verdict(report, verdict);
    require(report.str() == render_report(problem, verdict));

    // The reference costs rows^2 x dependencies per pass; keep it quick.
    if (section.schemes.size() > 40 || dependencies.size() > 60) return 0;
    passes::TableauSetup slow = passes::build_tableau(section.schemes, section.universe);
    passes::run_marking_test(slow.tableau, slow.column, dependencies);
    Tableau fast = build_tableau(section.schemes, section.universe);
    run_marking_test(fast, dependencies);
    for (std::size_t r = 0; r < slow.tableau.size(); ++r) {
        std::size_t marked = 0;
        for (std::size_t c = 0; c < slow.tableau[r].size(); ++c) {
            const bool cell = slow.tableau[r][c] != 0;
            marked += cell;
            require(cell == is_marked(fast, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)));
        }
        require(marked == marked_columns(fast, static_cast<std::uint32_t>(r)).size());
    }
    const bool lossless = passes::has_full_row(slow.tableau);
    require(has_full_row(fast) == lossless);
    require(is_lossless(section.schemes, section.universe, dependencies) == lossless);
    require(verdict == lossless);
    // The full chase finds lossless whatever the marking test does.
    const auto chased = full_chase(section.schemes, section.universe, dependencies);
    require(!lossless || first_distinguished_row(chased));
    return 0;
}
