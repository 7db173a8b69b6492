// lossless-literal PROBLEM REPORT: the same report from the plain pass-by-pass test and a
// universe re-sorted after every scheme line. Only for comparison in the benchmark.
#include <fstream>
#include <iostream>

#include "tests/reference/passes.h"
#include "tests/reference/reader.h"
#include "tests/reference/reference.h"
#include "tests/reference/report.h"

int main(int argc, char* argv[]) {
    if (argc <= 2) {
        std::cerr << "usage: lossless-literal PROBLEM REPORT\n";
        return 2;
    }
    std::ifstream problem(argv[1], std::ios::binary);
    std::ofstream report(argv[2], std::ios::binary | std::ios::trunc);
    if (!problem || !report) {
        std::cerr << "lossless-literal: cannot open the files\n";
        return 1;
    }
    const lossless::SchemeSection section = lossless::reference::read_schemes(problem);
    lossless::write_schemes(report, section.schemes);
    const lossless::Dependencies dependencies = lossless::read_dependencies(problem);
    lossless::write_dependencies(report, dependencies);
    lossless::write_verdict(report, lossless::passes::is_lossless(section.schemes, section.universe, dependencies));
    return report.good() ? 0 : 1;
}
