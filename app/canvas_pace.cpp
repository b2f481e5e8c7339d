// The canvas pace: levels of a fixed ratio between the window's canvas and a floor, stepped on the
// mean of the last frames' intervals without their two longest (a page busy for a moment). A mean,
// not a median: a browser's intervals come in whole display frames (16.7 or 33.3 ms at 60 Hz), and
// only their mean tells 50 fps from 40. Each level is measured once its first frames (a new
// canvas's warm-up) are past.
#include "app/canvas_pace.h"

#include <algorithm>
#include <cmath>

#include "common/demo_types.h"

namespace {

constexpr double LevelRatio = 0.84;      // each level's side; about 0.7 of the area
constexpr int MinCanvasWidth = 320;      // the floor
constexpr int WarmUpFrames = 8;          // not counted after a change
constexpr int MeasuredFrames = 20;       // the mean is taken over these
constexpr int HeldFramesBeforeUp = 120;  // about 2 s at 60 Hz held before a step up
constexpr double TooSlow = 1.1;          // mean above this many display intervals: down
constexpr double Holds = 1.03;           // mean within this many: the rate is held
constexpr int LongestLeftOut = 2;
constexpr int CeilingFrames = 600;  // a size found too slow is tried again after these

struct CanvasPaceState {
    int level = 0;          // 0: the window's canvas; each level one LevelRatio smaller
    int ceiling = 0;        // the largest canvas (lowest level) allowed: a level found too slow + 1
    int ceilingFrames = 0;  // frames since the ceiling was set
    int maxLevel = 0;       // the floor's level for this window
    int framesAtLevel = 0;
    double intervalsMs[MeasuredFrames] = {};
    int counted = 0;
    int next = 0;
    bool steppedUp = false;       // the last change was a step up
    double meanBeforeDown = 0.0;  // the mean that made the last step down, or 0
    int lastStep = 0;             // the levels of that step
};
CanvasPaceState Pace;

double Scale(int level) { return std::pow(LevelRatio, level); }

double MeanInterval() {
    double sorted[MeasuredFrames];
    std::copy(Pace.intervalsMs, Pace.intervalsMs + Pace.counted, sorted);
    std::sort(sorted, sorted + Pace.counted);
    const int kept = Pace.counted - LongestLeftOut;
    double sum = 0.0;
    for (int i = 0; i < kept; ++i) sum += sorted[i];
    return sum / kept;
}

void ChangeLevel(int level) {
    Pace.steppedUp = level < Pace.level;
    Pace.level = level;
    Pace.framesAtLevel = 0;
    Pace.counted = 0;
    Pace.next = 0;
}

}  // namespace

void StartCanvasPace(bool softwareRenderer, CanvasSize full) {
    Pace = CanvasPaceState{};
    const double width = std::max(1, full.width);
    Pace.maxLevel = width <= MinCanvasWidth
                        ? 0
                        : int(std::floor(std::log(MinCanvasWidth / width) / std::log(LevelRatio)));
    if (softwareRenderer) {
        // The first level whose area is at most the design size's.
        const double area = double(full.width) * double(full.height);
        const double design = double(DesignWidth) * double(DesignHeight);
        while (Pace.level < Pace.maxLevel && area * Scale(Pace.level) * Scale(Pace.level) > design * 1.0001)
            ++Pace.level;
    }
}

bool NoteCanvasPaceFrame(double intervalMs, double displayIntervalMs) {
    if (!(intervalMs > 0.0 && intervalMs < 1000.0) || !(displayIntervalMs > 0.0)) return false;
    // A machine busy for a while is no reason to keep a smaller canvas for good.
    if (Pace.ceiling > 0 && ++Pace.ceilingFrames >= CeilingFrames) Pace.ceiling = 0;
    if (++Pace.framesAtLevel <= WarmUpFrames) return false;
    Pace.intervalsMs[Pace.next] = intervalMs;
    Pace.next = (Pace.next + 1) % MeasuredFrames;
    if (Pace.counted < MeasuredFrames) ++Pace.counted;
    if (Pace.counted < MeasuredFrames) return false;
    const double mean = MeanInterval();
    if (Pace.meanBeforeDown > 0.0) {
        // A smaller canvas that gained nothing (the time goes elsewhere: the page's compositing, a
        // busy machine): no smaller than this for this window.
        const double before = Pace.meanBeforeDown;
        Pace.meanBeforeDown = 0.0;
        if (mean >= 0.97 * before) Pace.maxLevel = Pace.level;
    }
    if (mean > TooSlow * displayIntervalMs && Pace.level < Pace.maxLevel) {
        // A step up that proved too slow is not tried again for a while.
        if (Pace.steppedUp) {
            Pace.ceiling = Pace.level + 1;
            Pace.ceilingFrames = 0;
        }
        // Far too slow: two levels at once (half the area).
        const int step = mean > 2.0 * TooSlow * displayIntervalMs ? 2 : 1;
        const int level = std::min(Pace.maxLevel, Pace.level + step);
        Pace.lastStep = level - Pace.level;
        ChangeLevel(level);
        Pace.meanBeforeDown = mean;
        return true;
    }
    if (mean <= Holds * displayIntervalMs && Pace.level > Pace.ceiling &&
        Pace.framesAtLevel >= WarmUpFrames + HeldFramesBeforeUp) {
        ChangeLevel(Pace.level - 1);
        return true;
    }
    return false;
}

CanvasSize PacedCanvas(CanvasSize full) {
    if (Pace.level == 0) return full;
    const double scale = Scale(Pace.level);
    int width = std::max(MinCanvasWidth, int(std::lround(full.width * scale)));
    width = std::min(width, full.width);
    int height = int(std::lround(double(full.height) * width / std::max(1, full.width)));
    return {width, std::max(2, height)};
}
