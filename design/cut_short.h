// Why a part of the design review stopped before it was complete.
#pragma once

namespace lossless {

enum class CutShort {
    no,
    work,     // its own work budget ran out
    review,   // the review's budget for all schemes ran out before this one's turn
    depends,  // it builds on a part that was cut short
};

}  // namespace lossless
