/*
 * Turns progress reports into a status line redrawn in place. show_progress_on_terminal creates
 * the shared ProgressLine and registers an observer that hands reports to show, which drops those
 * that come too soon. clear_progress_line erases whatever is drawn.
 */
#include "io/progress_line.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace lossless {

namespace {

constexpr auto wait_before_showing = std::chrono::seconds(1);
constexpr auto time_between_draws = std::chrono::milliseconds(100);
// Back to the line's start, and the rest of the line erased.
constexpr const char* erase_line = "\r\033[K";

std::string with_commas(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so positions still to come stay valid: 1234567 becomes 1234,567, then
    // 1,234,567.
    for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::unique_ptr<ProgressLine> terminal_line;

}  // namespace

std::string progress_text(std::string_view program, const Progress& progress) {
    std::string text(program);
    text += ": marking test, round " + with_commas(progress.round) + ", " + with_commas(progress.rules_on) +
            (progress.rules_on == 1 ? " dependency" : " dependencies") + " turned on";
    if (progress.rows_closed != 0) text += ", " + with_commas(progress.rows_closed) + " rows closed";
    return text + " ...";
}

// start_ calls clock_, so clock_ must stay declared before it in the class.
ProgressLine::ProgressLine(std::string_view program, std::ostream& out, Clock clock)
    : program_(program), out_(out), clock_(std::move(clock)), start_(clock_()) {}

void ProgressLine::show(const Progress& progress) {
    const auto now = clock_();
    // drawn_ counts only while shown_ is set, so the first draw after a clear skips the
    // tenth-second wait.
    if (now - start_ < wait_before_showing || (shown_ && now - drawn_ < time_between_draws)) return;
    out_ << erase_line << progress_text(program_, progress) << std::flush;
    drawn_ = now;
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    out_ << erase_line << std::flush;
    shown_ = false;
}

void show_progress_on_terminal(std::string_view program) {
    const char* term = std::getenv("TERM");
    if (::isatty(STDERR_FILENO) != 1 || (term != nullptr && std::string_view(term) == "dumb")) return;
    // Set before the observer is registered, since the observer dereferences it unchecked.
    terminal_line = std::make_unique<ProgressLine>(program, std::cerr);
    observe_progress([](const Progress& progress) { terminal_line->show(progress); });
}

void clear_progress_line() {
    if (terminal_line) terminal_line->clear();
}

}  // namespace lossless
