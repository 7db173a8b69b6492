// A one-line progress indicator for a long run: shown on standard error only when it is
// a terminal, only once the run has taken a second, redrawn at most every tenth of a
// second, and cleared before anything else is written. Nothing in a pipe, a file or CI.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/progress.h"

namespace lossless {

class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    ProgressLine(std::string_view program, std::ostream& out, Clock clock = std::chrono::steady_clock::now);

    // Draws `progress` over the last line drawn, if it is time to.
    void show(const Progress& progress);
    // Removes the line, if one was drawn.
    void clear();

private:
    std::string program_;
    std::ostream& out_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_{};
    bool shown_ = false;
};

// The text of the line, without the control characters that redraw it.
std::string progress_text(std::string_view program, const Progress& progress);

// From now on the marking test's progress shows on standard error, when it is a
// terminal; clear_progress_line() removes the line before the program writes more.
void show_progress_on_terminal(std::string_view program);
void clear_progress_line();

}  // namespace lossless
