// Why a part of the work stopped before it was complete: the one word for a budget
// running out, whatever the part (a test followed step by step, a chase, a closure, a
// part of the design review).
#pragma once

namespace lossless {

enum class CutShort {
    no,
    work,     // its own work budget ran out
    review,   // the review's budget for all schemes ran out before this one's turn
    depends,  // it builds on a part that was cut short
};

constexpr bool is_cut_short(CutShort cut) { return cut != CutShort::no; }

}  // namespace lossless
