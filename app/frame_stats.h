// Frame times of the running show, summed up in one line at its end.
#pragma once

#include <string>

// Records the time from one presented frame to the next, in milliseconds.
void RecordFrameTime(double ms);
// Counts a frame drawn and presented (also the first after a pause, which has no time of its own).
void CountFrameDrawn();
void ResetFrameTimes();

struct FrameTimeSummary {
    long long framesDrawn;
    long long timedFrames;
    double averageFps;  // timed frames over their summed times
    double medianMs;    // 0.05 ms resolution; a frame of more than 2 s counts as 2 s
    double percentile99Ms;
};
FrameTimeSummary SummarizeFrameTimes();
// "N frames drawn, F fps on average, frame time median M ms, 99th percentile P ms".
std::string FrameTimeLine(const FrameTimeSummary& summary);
