// The delay from the clock's read to the present: a running median of the last frames, which
// follows a change of pace within a few frames and ignores a single slow one.
#include "app/present_delay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int RememberedFrames = 15;

struct PresentDelayState {
    double delaysMs[RememberedFrames] = {};
    int count = 0;
    int next = 0;
};

PresentDelayState PresentDelays;

}  // namespace

void NotePresentDelay(double ms) {
    if (!(ms >= 0.0 && ms < 1000.0)) return;  // a stall (a dragged window, a debugger) is no pace
    PresentDelays.delaysMs[PresentDelays.next] = ms;
    PresentDelays.next = (PresentDelays.next + 1) % RememberedFrames;
    if (PresentDelays.count < RememberedFrames) ++PresentDelays.count;
}

void ForgetPresentDelays() { PresentDelays = PresentDelayState{}; }

int ExpectedPresentDelayMs() {
    if (PresentDelays.count == 0) return 0;
    double sorted[RememberedFrames];
    std::copy(PresentDelays.delaysMs, PresentDelays.delaysMs + PresentDelays.count, sorted);
    std::nth_element(sorted, sorted + PresentDelays.count / 2, sorted + PresentDelays.count);
    return int(std::lround(sorted[PresentDelays.count / 2]));
}
