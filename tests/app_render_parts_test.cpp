// The frames of a render cut into parts: every frame of the stretch in exactly one part, in order,
// at any fps, for any number of parts up to the frames there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/playthrough.h"
#include "app/render_parts.h"

namespace {

// Both StretchFrames and CountedStretch stop at this instant, so a stretch that runs past it, such
// as 120000 to 3600000, is cut at 122300 in both.
constexpr int EndMs = 122300;

// The stretch's frames counted one by one: the steps whose clock is in [fromMs, min(toMs, end)).
FrameSpan CountedStretch(int fromMs, int toMs, int fps) {
    const int stopMs = toMs < EndMs ? toMs : EndMs;
    FrameSpan span{-1, -1};
    // Walking up from step 0 lets StepTimeMs alone decide which frames belong, with no division
    // whose rounding could hide an error. A step exactly at stopMs is left out.
    for (long long k = 0; StepTimeMs(k, fps) < stopMs; ++k) {
        if (StepTimeMs(k, fps) < fromMs) continue;
        if (span.first < 0) span.first = k;
        span.end = k + 1;
    }
    // first is still -1 only if no step fell in the stretch, which then becomes an empty span.
    if (span.first < 0) span = {0, 0};
    return span;
}

TEST(RenderParts, EveryFrameInExactlyOnePart) {
    const int fpsList[] = {1, 7, 24, 25, 30, 59, 60, 144, 1000};
    // The whole show, an inner stretch, one of 17 ms (shorter than a frame at 30 fps), one around
    // a whole second, and one running past the end.
    const int stretches[][2] = {{0, EndMs}, {13000, 15000}, {61000, 61017}, {999, 1001}, {120000, 3600000}};
    const int partsList[] = {1, 2, 3, 4, 7, 16, 100, 1000};
    for (int fps : fpsList) {
        for (const auto& s : stretches) {
            const FrameSpan stretch = StretchFrames(s[0], s[1], EndMs, fps);
            const FrameSpan counted = CountedStretch(s[0], s[1], fps);
            const std::string where = "fps " + std::to_string(fps) + ", " + std::to_string(s[0]) + " to " +
                                      std::to_string(s[1]) + " ms";
            ASSERT_EQ(stretch.end - stretch.first, counted.end - counted.first) << where;
            // An empty stretch has no first frame to compare, only its length.
            if (counted.end > counted.first) {
                ASSERT_EQ(stretch.first, counted.first) << where;
            }
            const long long frames = stretch.end - stretch.first;
            for (int parts : partsList) {
                if (frames < parts) {
                    // Too few frames: no part is handed an empty range to render.
                    EXPECT_EQ(PartFrames(stretch, 1, parts).end, PartFrames(stretch, 1, parts).first)
                        << where;
                    continue;
                }
                // next is the frame at which the coming part must start. smallest and largest
                // begin at the opposite extremes, so the first part replaces them.
                long long next = stretch.first, smallest = frames, largest = 0;
                for (int k = 1; k <= parts; ++k) {
                    const FrameSpan part = PartFrames(stretch, k, parts);
                    // Starting exactly where the previous part ended rules out both gaps and
                    // overlaps; the check on next after the loop makes sure that no frames are
                    // left over at the end.
                    ASSERT_EQ(part.first, next) << where << ", part " << k << " of " << parts;
                    ASSERT_GT(part.end, part.first) << where << ", part " << k << " of " << parts;
                    smallest = std::min(smallest, part.end - part.first);
                    largest = std::max(largest, part.end - part.first);
                    next = part.end;
                }
                EXPECT_EQ(next, stretch.end) << where << ", " << parts << " parts";
                // Ten frames in four parts may split as 3, 3, 2, 2 but not as 4, 2, 2, 2.
                EXPECT_LE(largest - smallest, 1) << where << ", " << parts << " parts";
            }
        }
    }
}

TEST(RenderParts, PartNumbersOutsideTheSetAreEmpty) {
    const FrameSpan stretch{10, 70};
    // Parts count from 1, and 60 frames are plenty for 4 parts, so the number alone makes these
    // empty.
    for (int k : {0, -1, 5}) EXPECT_EQ(PartFrames(stretch, k, 4).end, PartFrames(stretch, k, 4).first) << k;
    EXPECT_EQ(PartFrames(stretch, 1, 0).end, PartFrames(stretch, 1, 0).first);
}

TEST(RenderParts, PartText) {
    struct Case {
        const char* text;
        bool ok;
        int part, parts;
    };
    // 1/10001 is one part over the limit of 10000 passed below.
    const Case cases[] = {{"1/1", true, 1, 1},   {"3/16", true, 3, 16}, {"16/16", true, 16, 16},
                          {"0/4", false, 0, 0},  {"5/4", false, 0, 0},  {"4", false, 0, 0},
                          {"1/", false, 0, 0},   {"/4", false, 0, 0},   {"1/4/2", false, 0, 0},
                          {"-1/4", false, 0, 0}, {" 1/4", false, 0, 0}, {"1/10001", false, 0, 0}};
    for (const Case& c : cases) {
        int part = 0, parts = 0;
        std::string error;
        EXPECT_EQ(ParsePartText(c.text, 10000, &part, &parts, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(part, c.part) << c.text;
            EXPECT_EQ(parts, c.parts) << c.text;
        } else {
            // A rejected text must give a message naming the option; the numbers are not checked
            // then.
            EXPECT_NE(error.find("--part"), std::string::npos) << c.text << ": " << error;
        }
    }
}

}  // namespace
