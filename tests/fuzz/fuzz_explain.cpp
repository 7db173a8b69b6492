// libFuzzer target: any bytes as a problem, through the whole lossless-explain account
// and the report. The account must be valid UTF-8 whatever the names hold, and its
// marking test must reach the report's verdict: the page saves the report with it.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "explain/account.h"
#include "explain/explain.h"
#include "problem/problem.h"
#include "report/report.h"
#include "tableau/tableau.h"
#include "tests/reference/names.h"
#include "tests/reference/reader.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool valid_utf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[at + k]);
            if ((byte & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lossless;
    const Problem problem = parse_problem(std::string(reinterpret_cast<const char*>(data), size));
    // Large tableaux take the same paths as small ones past their size limits, only
    // slower; keep the fuzzer quick.
    if (problem.schemes.size() * problem.universe.size() > 20'000) return 0;
    const SchemeSection section = scheme_section(problem);
    const Dependencies dependencies = dependency_list(problem);
    const Account account = compute_account(problem);
    std::ostringstream text;
    write_text(text, problem, account);
    require(valid_utf8(text.str()));
    const bool lossless = is_lossless(problem);
    require(lossless == is_lossless(section.schemes, section.universe, dependencies));
    require(account.marking.lossless() == lossless);
    // The tableau the account shows reaches the verdict it states.
    require(account.marking.full_row.has_value() == lossless);
    // The page reads the verdict from the JSON account.
    std::ostringstream json;
    write_json(json, problem, account);
    const auto marking = nlohmann::json::parse(json.str()).at("marking_test");
    require(marking.at("verdict") == (lossless ? "lossless" : "not lossless"));
    const std::string report = render_report(problem, lossless);
    require(report.ends_with(lossless ? "\nvesztes\xe9gmentes\n" : "\nnem vesztes\xe9gmentes\n"));
    return 0;
}
