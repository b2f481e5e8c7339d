// Frame times of the running show: a histogram, so that a show left looping for hours keeps a
// fixed amount of memory.
#include "app/frame_stats.h"

#include <cmath>
#include <cstdio>

static const double BinMs = 0.05;
static const int BinCount = 40000;  // up to 2 s

struct FrameTimesState {
    long long bins[BinCount];  // timed frames by time, BinMs wide; the last takes all longer ones
    long long framesDrawn;
    long long timedFrames;
    double timedTotalMs;
};

static FrameTimesState FrameTimes;

void RecordFrameTime(double ms) {
    if (!(ms >= 0)) ms = 0;
    long long bin = static_cast<long long>(ms / BinMs);
    if (bin >= BinCount) bin = BinCount - 1;
    ++FrameTimes.bins[bin];
    ++FrameTimes.timedFrames;
    FrameTimes.timedTotalMs += ms;
}

void CountFrameDrawn() { ++FrameTimes.framesDrawn; }

void ResetFrameTimes() {
    for (long long& count : FrameTimes.bins) count = 0;
    FrameTimes.framesDrawn = 0;
    FrameTimes.timedFrames = 0;
    FrameTimes.timedTotalMs = 0;
}

// The frame time below which the fraction p of the timed frames fall (nearest rank), as the
// middle of its bin.
static double FrameTimePercentile(double p) {
    if (FrameTimes.timedFrames == 0) return 0;
    long long rank = static_cast<long long>(std::ceil(p * static_cast<double>(FrameTimes.timedFrames)));
    if (rank < 1) rank = 1;
    long long seen = 0;
    for (int bin = 0; bin < BinCount; ++bin) {
        seen += FrameTimes.bins[bin];
        if (seen >= rank) return (bin + 0.5) * BinMs;
    }
    return (BinCount - 0.5) * BinMs;
}

FrameTimeSummary SummarizeFrameTimes() {
    FrameTimeSummary summary{};
    summary.framesDrawn = FrameTimes.framesDrawn;
    summary.timedFrames = FrameTimes.timedFrames;
    summary.averageFps = FrameTimes.timedTotalMs > 0
                             ? 1000.0 * static_cast<double>(FrameTimes.timedFrames) / FrameTimes.timedTotalMs
                             : 0;
    summary.medianMs = FrameTimePercentile(0.5);
    summary.percentile99Ms = FrameTimePercentile(0.99);
    return summary;
}

std::string FrameTimeLine(const FrameTimeSummary& summary) {
    char line[200];
    if (summary.timedFrames == 0) {
        std::snprintf(line, sizeof line, "%lld frames drawn", summary.framesDrawn);
    } else {
        std::snprintf(line, sizeof line,
                      "%lld frames drawn, %.1f fps on average, frame time median %.1f ms, "
                      "99th percentile %.1f ms",
                      summary.framesDrawn, summary.averageFps, summary.medianMs, summary.percentile99Ms);
    }
    return line;
}
