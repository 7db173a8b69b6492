/*
 * Keeps one process-wide observer and calls it directly, on the thread that tells the progress.
 */
#include "base/progress.h"

namespace lossless {

namespace {
ProgressObserver observer = nullptr;
}

void observe_progress(ProgressObserver observer_now) { observer = observer_now; }

void tell_progress(const Progress& progress) {
    if (observer != nullptr) observer(progress);
}

}  // namespace lossless
