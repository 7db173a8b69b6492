#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "io/problem_file.h"
#include "io/report_file.h"
#include "report/report.h"
#include "tests/reference/reader.h"
#include "tests/reference/report.h"

namespace lossless {
namespace {

TEST(Report, EchoesSectionsAndVerdictByteForByte) {
    const struct {
        const char* name;
        Schemes schemes;
        Dependencies dependencies;
        bool lossless;
        std::string expected;
    } cases[] = {
        {"empty problem", {}, {}, false, "\n\nnem vesztes\xe9gmentes\n"},
        {"worked example",
         {{"A", "B"}, {"B", "C"}},
         {{{"B"}, {"C"}}},
         true,
         "A,B\nB,C\n\nB->C\n\nvesztes\xe9gmentes\n"},
        {"empty names and duplicates",
         {{"A", ""}, {"", "", "B", "B"}},
         {{{""}, {"A", "A"}}},
         false,
         "A,\n,,B,B\n\n->A,A\n\nnem vesztes\xe9gmentes\n"},
        {"names kept byte for byte",
         {{"a b", "\xc3\xa9"}},
         {{{"x y", "z"}, {"\r"}}},
         true,
         "a b,\xc3\xa9\n\nx y,z->\r\n\nvesztes\xe9gmentes\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream report;
        write_schemes(report, c.schemes);
        write_dependencies(report, c.dependencies);
        write_verdict(report, c.lossless);
        EXPECT_EQ(report.str(), c.expected) << c.name;
    }
}

// The report built in memory from the parsed problem has the bytes the stream writers give.
TEST(Report, RenderedInMemoryLikeTheStreamWriters) {
    const char* const problems[] = {
        "",
        "A,B\nB,C\n\nB->C\n",
        " A , ,B \r\n\r\n -> B\r\nA\r\n",
        "A,B\rB,C\r\rB->C\r",
        "a b,\xc3\xa9\n\nx y, z->\r\nA->B->C\n\nignored\n",
        "A,,A\n\n,->,\n",
        // Sections that read back as they stand, and ones with one line that does not.
        "A,B\nB,C\n\nB->C\nA->B,C",
        "A,B\nB,C \n\nB->C\n->A\n",
        "A,B\nB ,C\n\nB->C\nA->B->C\n",
        "A,B\nB,C\n\nB->C\nA\n",
        "A,B\nB,C\n\nB->C\nA ->B\n",
        "A,B\nB,C\n\nB->C\nA-> B\n",
        "A,B\nB,\tC\n  \nB->C\r\n\n",
        "A\rB,C\n\n->\n\n\nA\n",
    };
    const auto check = [](const std::string& text) {
        for (const bool lossless : {false, true}) {
            const Problem problem = parse_problem(text);
            std::ostringstream expected;
            write_schemes(expected, scheme_section(problem).schemes);
            write_dependencies(expected, dependency_list(problem));
            write_verdict(expected, lossless);
            ASSERT_EQ(render_report(problem, lossless), expected.str()) << text;
        }
    };
    for (const char* text : problems) check(text);
    // Texts of names, separators and blanks at random.
    const char* const pieces[] = {"A", "B", "", ",", ",", "->", "\n", "\n", " ", "\t", "\r"};
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int k = static_cast<int>(rng() % 24); k > 0; --k) text += pieces[rng() % std::size(pieces)];
        check(text);
        if (HasFatalFailure()) return;
    }
}

// The report goes out in pieces, more than one writev takes, some of them empty; the file
// holds them all in order, whether it is new or replaced.
TEST(ReportFile, WritesEveryPieceInOrder) {
    char directory[] = "/tmp/lossless-report-test-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/report.txt";
    std::vector<std::string> owned;
    std::mt19937 rng(11);
    for (int k = 0; k < 3000; ++k) owned.push_back(std::string(rng() % 4 == 0 ? 0 : rng() % 300, char('a' + k % 26)));
    owned.push_back(std::string(1 << 20, 'z'));
    const std::vector<std::string_view> pieces(owned.begin(), owned.end());
    std::string expected;
    for (const std::string& piece : owned) expected += piece;
    for (const char* round : {"new", "replaced"}) {
        ASSERT_FALSE(write_report_file(path, pieces).has_value()) << round;
        std::ifstream in(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(written == expected) << round << ": " << written.size() << " bytes of " << expected.size();
    }
    std::remove(path.c_str());
    ::rmdir(directory);
}

// Another process cuts the problem file short while a run reads its mapped pages: the run
// ends with a message and status 1, not with a bus error; a fault elsewhere stays a crash.
TEST(ProblemFile, CutShortWhileReadEndsWithAMessage) {
    char path[] = "/tmp/lossless-problem-test-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text(1 << 16, 'A');
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    auto read = read_problem_file(path);
    ASSERT_TRUE(std::holds_alternative<ProblemFile>(read));
    const ProblemFile& file = std::get<ProblemFile>(read);
    ASSERT_TRUE(file.mapped);
    const auto touch_last_page = [&] {
        fail_on_shrinking(file, "problem file cut short");
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        volatile char last = file.text.bytes.back();
        (void)last;
        std::exit(0);
    };
    EXPECT_EXIT(touch_last_page(), ::testing::ExitedWithCode(1), "^problem file cut short\n$");
    EXPECT_EXIT(
        {
            fail_on_shrinking(file, "problem file cut short");
            ::raise(SIGBUS);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    ::close(fd);
    std::remove(path);
}

}  // namespace
}  // namespace lossless
