/*
 * Checks that the single JSON document from check_problem() agrees with what the separate parse,
 * report and account functions give for the same text. Each case goes through both routes; the
 * report is first turned back from JSON characters into raw bytes, then compared byte for byte.
 * The account is compared as parsed JSON, so spacing and member order don't count.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "explain/explain.h"
#include "problem/problem.h"
#include "report/report.h"
#include "tableau/tableau.h"
#include "web/check.h"

namespace lossless {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// The report member's characters as the bytes they stand for.
std::string report_bytes(const json& document) {
    std::string bytes;
    const std::string utf8 = document.at("report").get<std::string>();
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        const auto lead = static_cast<unsigned char>(utf8[k]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
            continue;
        }
        // Only lead bytes 0xC2 and 0xC3 encode U+0080 to U+00FF. A failure here is recorded
        // without stopping the loop.
        EXPECT_TRUE(lead == 0xc2 || lead == 0xc3) << "character above U+00FF at " << k;
        // 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9. json::parse accepts only valid UTF-8, so the
        // byte that ++k reads is there.
        bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[++k]) & 0x3f));
    }
    return bytes;
}

// The page's one call gives the account lossless-explain --json writes and the report
// lossless writes, whatever bytes the names hold.
TEST(WebCheck, AccountAndReportAreTheProgramsOwn) {
    // Text containing a NUL needs the s suffix, since a plain literal would end at it.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"lossless", "A,B\nB,C\n\nB->C\n"},
        {"verdicts differ", "A,B\nA,C\nB,C,D\n\nA->D\nB,C->A\nD->B\n"},
        {"empty problem", ""},
        {"UTF-8 and Latin-1 names", "Di\xc3\xa1k,Kurzus\nKurzus,Terem\xe9\n\nKurzus->Terem\xe9\n"},
        {"quotes, backslashes and control bytes", "\"A\",B\\\nB\\,C\t\x01\n\nB\\->C\t\x01\r\n"},
        {"NUL and DEL inside names", "A\0B,C\x7f\nC\x7f,D\n\nC\x7f->D\n"s},
        {"ignored lines and no arrow", "A,B\n\nA\n\nlater\n"},
        {"every byte value",
         [] {
             std::string all = "A,";
             // Newline and comma are left out so that they don't split the name.
             for (int b = 1; b < 256; ++b) {
                 if (b != '\n' && b != ',') all += static_cast<char>(b);
             }
             return all + "\nA\n\nA->A\n";
         }()},
    };
    for (const auto& c : cases) {
        const json document = json::parse(check_problem(c.text));
        const Problem problem = parse_problem(c.text);
        EXPECT_EQ(report_bytes(document), render_report(problem, is_lossless(problem))) << c.name;
        std::ostringstream account;
        write_account(account, problem, AccountFormat::json);
        EXPECT_EQ(document.at("account"), json::parse(account.str())) << c.name;
    }
}

}  // namespace
}  // namespace lossless
