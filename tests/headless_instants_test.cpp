// Several instants in one playthrough give the frames that one playthrough per instant gives, and
// stepping in pieces reaches the music state that stepping in one go reaches.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/headless.h"
#include "app/playthrough.h"
#include "support/gl_test_env.h"
#include "support/show_frames.h"
#include "runtime/music.h"

namespace {

struct InstantsCase {
    const char* name;
    int fps;
    std::vector<int> times;
};

// At 60 fps 1000 and 1016 are steps one apart and 1010, 1012 lie between them. At 3 fps the steps
// are 13333, 13666, 14000: the frame at 13650 takes the beat at 13600 that the step at 13666 takes
// in a playthrough that did not draw it, and the sphere turns with the time since the last beat.
const InstantsCase InstantsCases[] = {
    {"between and on steps at 60 fps", 60, {2517, 1016, 1000, 1010, 1016, 1012, 0, 2517}},
    {"a beat between steps at 3 fps", 3, {13700, 13650, 14000, 13666, 13650, 13340}},
};

TEST(HeadlessInstants, OnePassMatchesOnePlaythroughPerInstant) {
    ASSERT_TRUE(OpenShowOnce());
    for (const InstantsCase& c : InstantsCases) {
        SCOPED_TRACE(c.name);
        std::map<int, std::vector<unsigned char>> onePass;
        std::vector<int> order;
        ASSERT_TRUE(RenderShowInstants(c.times, c.fps, [&](int ms, bool showGoesOn) {
            EXPECT_TRUE(showGoesOn);
            order.push_back(ms);
            onePass[ms] = ReadTestCanvas();
            return true;
        }));
        std::map<int, std::vector<unsigned char>> alone;
        for (int ms : c.times) {
            RenderShowAt(ms, c.fps);
            alone[ms] = ReadTestCanvas();
        }
        // Each distinct instant once, ascending.
        std::vector<int> expected;
        for (const auto& entry : alone) expected.push_back(entry.first);
        EXPECT_EQ(order, expected);
        for (const auto& entry : alone)
            EXPECT_TRUE(onePass[entry.first] == entry.second) << "frame at " << entry.first;
    }
}

TEST(HeadlessInstants, StopsWhenTheCallerSaysSo) {
    ASSERT_TRUE(OpenShowOnce());
    int calls = 0;
    EXPECT_FALSE(RenderShowInstants({300, 100, 200}, 60, [&](int ms, bool) {
        ++calls;
        return ms < 200;
    }));
    EXPECT_EQ(calls, 2);
}

void ExpectSameMusicState(const MusicFrameState& a, const MusicFrameState& b) {
    EXPECT_EQ(a.timeMs, b.timeMs);
    EXPECT_EQ(a.beatIndex, b.beatIndex);
    EXPECT_EQ(a.lastBeatMs, b.lastBeatMs);
    EXPECT_EQ(a.beatRamp, b.beatRamp);
    for (int i = 0; i < SpectrumBinCount; ++i) EXPECT_EQ(a.spectrum[i], b.spectrum[i]) << "bin " << i;
}

TEST(HeadlessStepping, InPiecesOrBackwardsAsInOneGo) {
    ASSERT_TRUE(OpenShowOnce());
    RestartPlaythrough();
    StepPlaythroughTo(2600, 2, false);
    const MusicFrameState oneGo = SaveMusicStepState();
    EXPECT_EQ(oneGo.timeMs, 2500.0f);  // the last step before 2600
    EXPECT_GT(oneGo.beatIndex, 0);

    RestartPlaythrough();
    StepPlaythroughTo(900, 2, false);
    StepPlaythroughTo(900, 2, false);
    StepPlaythroughTo(2600, 2, true);
    ExpectSameMusicState(SaveMusicStepState(), oneGo);

    StepPlaythroughTo(40000, 2, false);
    StepPlaythroughTo(2600, 2, false);  // behind: starts over
    ExpectSameMusicState(SaveMusicStepState(), oneGo);

    StepPlaythroughTo(2600, 60, false);  // another grid: starts over
    EXPECT_EQ(SaveMusicStepState().timeMs, 2583.0f);
}

}  // namespace
