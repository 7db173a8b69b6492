// How far a long marking test has got, for a line on a terminal. The test tells it once
// a round; a program that shows it sets the one observer. With none set (the page, the
// tests, lossless-explain) telling costs a test of a pointer.
#pragma once

#include <cstdint>

namespace lossless {

struct Progress {
    std::uint64_t round = 0;
    std::uint64_t rules_on = 0;     // dependencies (as rules) turned on so far
    std::uint64_t rows_closed = 0;  // rows closed under them so far, a row once a time
};

using ProgressObserver = void (*)(const Progress&);

// Sets the observer for the rest of the run; nullptr sets none.
void observe_progress(ProgressObserver observer);

void tell_progress(const Progress& progress);

}  // namespace lossless
