// The show's --start against a playthrough from 0, and the frame-time summary of its end line.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/frame_stats.h"
#include "app/headless.h"
#include "app/playthrough.h"
#include "support/gl_test_env.h"
#include "runtime/composer.h"
#include "runtime/music.h"
#include "scenes/particles.h"

namespace {

struct ShowState {
    float musicTimeMs;
    int beatIndex;
    float lastBeatMs;
    float beatRamp;
    std::vector<float> spectrum;
    std::vector<float> particles;
    int nextRandom;
    std::vector<unsigned char> canvas;
};

// Everything a frame depends on, after the frame at ms has been drawn (takes one random number).
ShowState TakeState() {
    ShowState state;
    state.musicTimeMs = Music.frame.timeMs;
    state.beatIndex = Music.frame.beatIndex;
    state.lastBeatMs = Music.frame.lastBeatMs;
    state.beatRamp = Music.frame.beatRamp;
    state.spectrum.assign(Music.frame.spectrum, Music.frame.spectrum + SpectrumBinCount);
    for (const Vector3& p : Particles.positions)
        state.particles.insert(state.particles.end(), {p.x, p.y, p.z});
    state.nextRandom = NextRandom();
    state.canvas = ReadTestCanvas();
    return state;
}

}  // namespace

// The show's --start steps with StepPlaythroughTo; a run from 0 draws every frame at the same
// rate. Both reach the same clock, beat tracker, spectrum, generator and picture, also after
// something (a fullscreen toggle reseeds the particles) disturbed the generator.
TEST(StartAt, ReachesTheStateOfARunFromZero) {
    ASSERT_TRUE(OpenHeadlessShow()) << PlatformLastError();
    for (int ms : {2345}) {
        SCOPED_TRACE(ms);
        RestartPlaythrough();
        for (long long step = 0; StepTimeMs(step, PlaythroughFps) < ms; ++step)
            ASSERT_TRUE(RenderNextShowFrame(StepTimeMs(step, PlaythroughFps)));
        ASSERT_TRUE(RenderNextShowFrame(ms));
        ShowState fromZero = TakeState();

        SeedParticles();
        SeekMusic(90000.0f);
        RenderFrame();
        StepPlaythroughTo(ms, PlaythroughFps);
        ASSERT_TRUE(RenderFrame());
        ShowState started = TakeState();

        EXPECT_EQ(started.musicTimeMs, fromZero.musicTimeMs);
        EXPECT_EQ(started.musicTimeMs, static_cast<float>(ms));
        EXPECT_EQ(started.beatIndex, fromZero.beatIndex);
        EXPECT_EQ(started.beatIndex, 6);  // beats at 0, 400, ..., 2000 ms
        EXPECT_EQ(started.lastBeatMs, fromZero.lastBeatMs);
        EXPECT_EQ(started.beatRamp, fromZero.beatRamp);
        EXPECT_EQ(started.spectrum, fromZero.spectrum);
        EXPECT_EQ(started.particles, fromZero.particles);
        EXPECT_EQ(started.nextRandom, fromZero.nextRandom);
        EXPECT_TRUE(started.canvas == fromZero.canvas) << "the frames differ";
    }
}

TEST(FrameTimes, MedianAndPercentileByNearestRank) {
    ResetFrameTimes();
    EXPECT_EQ(FrameTimeLine(SummarizeFrameTimes()), "0 frames drawn");
    for (int i = 0; i < 98; ++i) RecordFrameTime(10.0);
    RecordFrameTime(30.0);
    RecordFrameTime(5000.0);  // beyond the histogram: counted as its last bin
    for (int i = 0; i < 101; ++i) CountFrameDrawn();
    FrameTimeSummary summary = SummarizeFrameTimes();
    EXPECT_EQ(summary.framesDrawn, 101);
    EXPECT_EQ(summary.timedFrames, 100);
    EXPECT_NEAR(summary.medianMs, 10.0, 0.05);
    EXPECT_NEAR(summary.percentile99Ms, 30.0, 0.05);  // the 99th of 100 sorted times
    EXPECT_NEAR(summary.averageFps, 100 * 1000.0 / (980 + 30 + 5000), 1e-9);
    EXPECT_EQ(FrameTimeLine(summary),
              "101 frames drawn, 16.6 fps on average, frame time median 10.0 ms, 99th percentile 30.0 ms");
}
